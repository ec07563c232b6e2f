"""The extended Fourier amplitude sensitivity test (eFAST; Saltelli, Tarantola
and Chan 1999, Technometrics 41:39; as Marino, Hogue, Ray and Kirschner 2008
use it for agent-based granuloma models, with a dummy parameter): the share
of an output's variance that each parameter explains alone (first order,
S1) and with all its interactions (total order, ST).

The design. For k parameters (the dummy among them) there are k search
curves, one per parameter of interest i, each of n points s = 2 pi j / n
(j = 0 .. n - 1) through the unit cube:

    x_l(s) = 1/2 + arcsin(sin(w_l s + phi_l)) / pi

with the largest frequency w_max = (n - 1) // (2 M) for parameter i and
small complementary frequencies (at most w_max // (2 M)) for the others;
M = 4 harmonics are read. Each resample draws new random phases phi, so
that the indices can be compared over resamples.

The analysis of one curve: the Fourier spectrum of the output along it,
Lambda_f = |sum_j y_j exp(-2 pi i f j / n)|^2 / n^2 for f = 1 .. (n-1)/2;
the variance V = 2 sum Lambda_f; the first-order share of parameter i is
2 sum over its harmonics (w_max, 2 w_max, .., M w_max) of Lambda / V; its
total share is 1 minus the share of the frequencies below w_max / 2, which
belong to the other parameters alone.

A parameter's index is only as good as the floor set by the dummy, which
does nothing and still gets small indices from the design's aliasing and
the seeds' noise: p-values compare each parameter's indices over the
resamples with the dummy's (Welch's two-sample t test, one-sided).
"""

import math

import numpy as np
from scipy import stats

# The harmonics read per frequency (the interference factor).
M = 4
# The least points per curve: w_max = (n - 1) // 2M must be at least 2M, so
# that M harmonics of it stay apart from the complementary frequencies.
LEAST_POINTS = 4 * M * M + 1
DUMMY = "dummy"


def frequencies(k, n):
    """The largest frequency and the k - 1 complementary ones of a curve of
    n points."""
    if n < LEAST_POINTS:
        raise ValueError(f"eFAST needs at least {LEAST_POINTS} points per curve (got {n})")
    w_max = (n - 1) // (2 * M)
    most = w_max // (2 * M)
    if k == 1:
        return w_max, np.array([], dtype=int)
    if most >= k - 1:
        others = np.floor(np.linspace(1, most, k - 1)).astype(int)
    else:
        others = np.arange(k - 1) % most + 1
    return w_max, others


def design(k, n, resamples, seed):
    """The unit samples of the search curves: an array resamples x k x n x
    k; [r, i, j, l] is parameter l at point j of the curve of parameter i in
    resample r (values in [0, 1])."""
    w_max, others = frequencies(k, n)
    rng = np.random.default_rng(seed)
    s = 2.0 * np.pi * np.arange(n) / n
    unit = np.empty((resamples, k, n, k))
    for r in range(resamples):
        for i in range(k):
            w = np.empty(k)
            w[i] = w_max
            w[np.arange(k) != i] = others
            phi = rng.uniform(0, 2 * np.pi, k)
            unit[r, i] = 0.5 + np.arcsin(np.sin(np.outer(s, w) + phi)) / np.pi
    return unit


def curve_indices(y, n):
    """S1 and ST of the parameter of interest from the output along its
    curve (n values); NaN when the output does not vary or a value is
    missing."""
    y = np.asarray(y, dtype=float)
    if len(y) != n or np.any(np.isnan(y)):
        return math.nan, math.nan
    w_max, _ = frequencies(1, n)
    spectrum = np.abs(np.fft.fft(y))[1:(n + 1) // 2] ** 2 / n ** 2
    variance = 2.0 * spectrum.sum()
    # Below rounding noise of the values themselves: no variance to share.
    if variance <= (1e-12 * max(1.0, float(np.max(np.abs(y))))) ** 2:
        return math.nan, math.nan
    first = 2.0 * spectrum[np.arange(1, M + 1) * w_max - 1].sum() / variance
    complementary = 2.0 * spectrum[:w_max // 2].sum() / variance
    return float(first), float(1.0 - complementary)


def indices(outputs, n):
    """S1 and ST of every curve: outputs is resamples x k x n (the output at
    every point); returns two arrays resamples x k."""
    outputs = np.asarray(outputs, dtype=float)
    resamples, k, _ = outputs.shape
    s1 = np.full((resamples, k), np.nan)
    st = np.full((resamples, k), np.nan)
    for r in range(resamples):
        for i in range(k):
            s1[r, i], st[r, i] = curve_indices(outputs[r, i], n)
    return s1, st


def against_dummy(values, dummy):
    """The one-sided p-value of Welch's t test that a parameter's index
    (over the resamples) is larger than the dummy's; NaN with fewer than 2
    resamples or NaN indices, 0 or 1 when neither varies."""
    x = np.asarray(values, dtype=float)
    d = np.asarray(dummy, dtype=float)
    if len(x) < 2 or len(d) < 2 or np.any(np.isnan(x)) or np.any(np.isnan(d)):
        return math.nan
    if np.var(x) == 0 and np.var(d) == 0:
        return 0.0 if x.mean() > d.mean() else 1.0
    return float(stats.ttest_ind(x, d, equal_var=False, alternative="greater").pvalue)
