#include "model/Binomial.h"

#include <algorithm>
#include <cassert>
#include <cmath>

void Binomial(int32_t n, double q, double cutoff, BinomialTerms* out) {
  assert(n >= 0 && cutoff >= 0.0 && cutoff < 1.0);
  out->terms.clear();
  if (q <= 0.0 || q >= 1.0 || n == 0) {
    out->low = q >= 1.0 ? n : 0;
    out->terms.push_back(1.0);
    return;
  }
  const int32_t mode = std::min(n, static_cast<int32_t>(std::floor((n + 1.0) * q)));
  const double peak =
      std::exp(std::lgamma(n + 1.0) - std::lgamma(mode + 1.0) - std::lgamma(n - mode + 1.0) +
               mode * std::log(q) + (n - mode) * std::log1p(-q));
  const double floor = cutoff * peak;
  const double odds = q / (1.0 - q);
  // Down from the mode (held reversed), then up from it.
  double term = peak;
  int32_t k = mode;
  while (k > 0) {
    const double next = term * k / (n - k + 1.0) / odds;
    if (next <= floor || next == 0.0) break;
    out->terms.push_back(next);
    term = next;
    --k;
  }
  out->low = k;
  std::reverse(out->terms.begin(), out->terms.end());
  out->terms.push_back(peak);
  term = peak;
  for (k = mode; k < n; ++k) {
    const double next = term * (n - k) / (k + 1.0) * odds;
    if (next <= floor || next == 0.0) break;
    out->terms.push_back(next);
    term = next;
  }
  // The mode's own term carries the rounding of lgamma at a large n (some
  // 1e-11 at 10,000): the terms held sum to 1 less what the cutoff left
  // out, which is next to nothing.
  double sum = 0.0;
  for (double t : out->terms) sum += t;
  for (double& t : out->terms) t /= sum;
}
