#ifndef VANT_MODEL_BINOMIAL_H_
#define VANT_MODEL_BINOMIAL_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// The probabilities of a binomial number, for the analytical models: the
// saturated model's collision sizes (BianchiModel) and the load model's
// arrivals and frames sent at once (HolderChain).
//
// Binomial(n, q) holds P(X = k) for the k about the mode whose terms are at
// least `cutoff` times the mode's, computed from the mode outwards by the
// ratio of neighbours, so that no term underflows before those that matter
// and a sum over the terms costs their spread, not n. With a cutoff of 0
// every term is held down to where it underflows. The terms left out carry
// less than n * cutoff of the mass.
struct BinomialTerms {
  int32_t low = 0;            // the first k held
  std::vector<double> terms;  // P(X = low + i)

  int32_t High() const { return low + static_cast<int32_t>(terms.size()) - 1; }
  double At(int32_t k) const {
    return k < low || k > High() ? 0.0 : terms[static_cast<size_t>(k - low)];
  }
};

// REQUIRES: n >= 0, 0 <= cutoff < 1
void Binomial(int32_t n, double q, double cutoff, BinomialTerms* out);

#endif  // VANT_MODEL_BINOMIAL_H_
