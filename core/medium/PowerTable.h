#ifndef VANT_CORE_MEDIUM_POWERTABLE_H_
#define VANT_CORE_MEDIUM_POWERTABLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// The received-power table of a network of `count` stations: Get(r, s) is
// the power (microwatts) station r receives while station s transmits. The
// table is symmetric, since every way of filling it (the ideal channel, a
// fading draw per pair, a topology's groups) gives a pair both its entries
// at once; so it keeps one value per pair and one per station (the
// diagonal, which a redraw writes too). The ideal channel keeps nothing:
// every entry off the diagonal is the same value and the diagonal is 0.
//
// Stored values lie in the upper triangle row by row, (0,0) (0,1) ...
// (0,n-1) (1,1) ..., so that a fill of every pair in order (i < j, i outer)
// writes memory sequentially.
class PowerTable {
 public:
  PowerTable();
  virtual ~PowerTable();

  // `count` stations, every entry off the diagonal `value`, the diagonal 0;
  // nothing is stored and Set must not be called.
  void Uniform(int32_t count, double value);
  // `count` stations with every entry stored and 0.
  void Stored(int32_t count);

  double Get(int32_t row, int32_t column) const {
    if (!stored_) return row == column ? 0.0 : value_;
    return values_[Index(row, column)];
  }
  // Both (row, column) and (column, row) become `value`.
  // REQUIRES: the table is stored.
  void Set(int32_t row, int32_t column, double value) { values_[Index(row, column)] = value; }

  // Calls visit(c, Get(c, column)) for c = 0, 1, ..., count - 1, in order:
  // what every station receives from one transmitter.
  template <typename Visit>
  void ForColumn(int32_t column, Visit visit) const {
    const int32_t count = count_;
    if (!stored_) {
      for (int32_t c = 0; c < count; ++c) visit(c, c == column ? 0.0 : value_);
      return;
    }
    // Above the diagonal the column runs down the rows, (c, column) for
    // c < column; from the diagonal on it is row `column` itself.
    const double* const values = values_.data();
    size_t index = static_cast<size_t>(column);  // (0, column)
    for (int32_t c = 0; c < column; ++c) {
      visit(c, values[index]);
      index += n_ - static_cast<size_t>(c) - 1;
    }
    const double* const row = values + index;  // (column, column)
    for (int32_t c = column; c < count; ++c) visit(c, row[c - column]);
  }

  bool stored() const { return stored_; }

 private:
  size_t Index(int32_t row, int32_t column) const {
    const size_t lo = static_cast<size_t>(row < column ? row : column);
    const size_t hi = static_cast<size_t>(row < column ? column : row);
    // Rows 0..lo-1 hold n, n-1, ..., n-lo+1 values.
    return lo * n_ - lo * (lo - 1) / 2 + (hi - lo);
  }

  int32_t count_;
  size_t n_;
  bool stored_;
  double value_;
  std::vector<double> values_;
};

#endif  // VANT_CORE_MEDIUM_POWERTABLE_H_
