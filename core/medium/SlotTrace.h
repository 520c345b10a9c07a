#ifndef VANT_CORE_MEDIUM_SLOTTRACE_H_
#define VANT_CORE_MEDIUM_SLOTTRACE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// The receiver's per-slot trace (`debug` above 2): one item per slot on
// standard error, the whole run on one line. The receiver writes an item
// with each sensing operation; the reference loop, the only one that plays
// every slot and so the only one that traces, switches the trace on and
// ends its line. Items are buffered and written in blocks of 64 KiB; the
// buffer is allocated only when the trace is switched on, so a run without
// it carries none of it. Off, every call but Enable does nothing.
class SlotTrace {
 public:
  SlotTrace();
  virtual ~SlotTrace();

  // Switches the trace on (allocating the buffer once) or off.
  void Enable(bool on);
  bool on() const { return on_; }

  // One item of one character.
  void Item(char item) {
    if (!on_) return;
    if (length_ + 1 > buffer_.size()) Flush();
    buffer_[length_++] = item;
  }
  // The item of a slot with `transmitters` stations on the air: the count,
  // followed by "|" above 9.
  void Count(int32_t transmitters);
  // Ends the line and writes out everything buffered.
  void EndLine();
  // The run reached the slot counter's limit: the trace of the slots that
  // did run is written out, then the run ends with the error (exit code 2).
  [[noreturn]] void FailAtSlotLimit();

 private:
  static constexpr size_t kBuffer = 1 << 16;
  void Flush();

  bool on_;
  size_t length_;
  std::vector<char> buffer_;
};

#endif  // VANT_CORE_MEDIUM_SLOTTRACE_H_
