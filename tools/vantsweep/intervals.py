"""Confidence intervals over a point's runs, and percentiles of the runs'
pooled distributions: values in, values out (numpy arrays), so that one
table test covers each.

  t          the Student-t half-width around the mean (symmetric; it can
             reach below zero for a heavy-tailed measure near the knee)
  log        Cox's interval for the mean of log-normal values: a t-interval
             on the logarithm, corrected for the variance, then taken back;
             it stays positive. Undefined when a value is 0 or less.
  bootstrap  the percentile bootstrap of the mean over runs: the runs are
             drawn again with replacement; it stays within the values seen.

The bootstrap draws from a generator seeded by the point's key, so a table
is the same every time it is made."""

import math

from .errors import require

METHODS = {"t": "Student t", "log": "t on the logarithm", "bootstrap": "bootstrap over runs"}
RESAMPLES = 2000
# The program bins a distribution by slot up to this many slots, then in
# bins of as many slots, each row labelled with its first slot count.
FINE_SLOTS = 1024


def generator(key):
    np = require("numpy")
    return np.random.default_rng(int(key[:15], 16) if all(
        c in "0123456789abcdef" for c in key[:15]) and key else 0)


def draws(n, key):
    """RESAMPLES x n weights: how often each run is drawn in each resample."""
    np = require("numpy")
    picks = generator(key).integers(0, n, size=(RESAMPLES, n))
    weights = np.zeros((RESAMPLES, n))
    np.add.at(weights, (np.arange(RESAMPLES)[:, None], picks), 1)
    return weights


def bounds(values, level, method, key=""):
    """(low, high) of the mean of `values` (NaN dropped); NaN, NaN with
    fewer than two values or where the method is undefined."""
    np = require("numpy")
    values = np.asarray(values, dtype=float)
    values = values[~np.isnan(values)]
    n = len(values)
    if n < 2:
        return math.nan, math.nan
    alpha = (1 - level) / 2
    if method == "bootstrap":
        means = draws(n, key) @ values / n
        low, high = np.quantile(means, [alpha, 1 - alpha])
        return float(low), float(high)
    quantile = require("scipy.stats").t.ppf(1 - alpha, n - 1)
    if method == "log":
        if (values <= 0).any():
            return math.nan, math.nan
        logs = np.log(values)
        variance = logs.var(ddof=1)
        centre = logs.mean() + variance / 2
        half = quantile * math.sqrt(variance / n + variance ** 2 / (2 * (n - 1)))
        return math.exp(centre - half), math.exp(centre + half)
    mean, half = values.mean(), quantile * values.std(ddof=1) / math.sqrt(n)
    return float(mean - half), float(mean + half)


def bin_width(first):
    return 1 if first <= FINE_SLOTS else FINE_SLOTS


def pooled_table(runs):
    """[{slots: count}] of a point's runs -> (bin starts, runs x bins counts)."""
    np = require("numpy")
    starts = sorted({s for run in runs for s in run})
    where = {s: i for i, s in enumerate(starts)}
    counts = np.zeros((len(runs), len(starts)))
    for row, run in enumerate(runs):
        for start, count in run.items():
            counts[row, where[start]] += count
    return np.asarray(starts, dtype=float), counts


def quantiles(starts, pooled, q):
    """The nearest-rank q-quantile (as the program takes it) of each row of
    `pooled` (bins x counts), in slots. Within a bin of FINE_SLOTS slots the
    rank is placed by linear interpolation; below, a bin is one slot."""
    np = require("numpy")
    cumulative = pooled.cumsum(axis=1)
    totals = cumulative[:, -1]
    rank = np.maximum(np.ceil(q * totals), 1)
    index = (cumulative < rank[:, None]).sum(axis=1)
    index = np.minimum(index, len(starts) - 1)
    first = starts[index]
    before = np.take_along_axis(cumulative, index[:, None], axis=1)[:, 0] - \
        np.take_along_axis(pooled, index[:, None], axis=1)[:, 0]
    inside = np.take_along_axis(pooled, index[:, None], axis=1)[:, 0]
    width = np.where(first > FINE_SLOTS, FINE_SLOTS, 1)
    share = np.where(inside > 0, (rank - before) / np.where(inside > 0, inside, 1), 1)
    value = np.where(width > 1, first + (width - 1) * share, first)
    return np.where(totals > 0, value, np.nan)


def pooled_quantile(runs, q, level, key=""):
    """The q-quantile of the pooled runs ([{slots: count}]) and its
    bootstrap interval over runs, in slots: (value, low, high)."""
    np = require("numpy")
    starts, counts = pooled_table(runs)
    if not len(starts):
        return math.nan, math.nan, math.nan
    value = float(quantiles(starts, counts.sum(axis=0)[None, :], q)[0])
    if len(runs) < 2:
        return value, math.nan, math.nan
    resampled = quantiles(starts, draws(len(runs), key) @ counts, q)
    alpha = (1 - level) / 2
    low, high = np.nanquantile(resampled, [alpha, 1 - alpha])
    return value, float(low), float(high)
