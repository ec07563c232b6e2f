"""The statistics of the sweeps: Wilson intervals of outcome fractions,
partial rank correlation coefficients (PRCC) of a Latin hypercube sweep with
their intervals and the corrections for many tests, the Vargha-Delaney A of
two sets of runs, and the one-sided Welch test with which the model judges a
growing bacterial load; the arms of an experiment against each other
(paired or unpaired differences, Fisher's exact test).

PRCC (Marino, Hogue, Ray and Kirschner 2008, J Theor Biol 254:178): the
parameters and the output are rank-transformed (ties get their average
rank); the PRCC of parameter j is the correlation of the residuals of two
linear regressions (with intercept) on the ranks of the other p = k - 1
parameters, one of rank(x_j), one of rank(y). Its p-value comes from
t = r sqrt((N - 2 - p) / (1 - r^2)), Student t with N - 2 - p degrees of
freedom, two-sided. An output (or a parameter) that does not vary has no
rank order: its PRCC is NaN, as is the PRCC of a sweep with fewer than
p + 3 samples (no degree of freedom left). Its 95 % interval is Fisher's: z =
atanh(r) is about normal with standard error 1 / sqrt(N - 3 - p).

Many tests at once: a table of PRCCs holds one test per output, day and
parameter, so some p-values fall below 0.05 by chance alone. adjust() gives
the adjusted p-values of a correction (CORRECTIONS); a test is significant
when its adjusted p-value is at most 0.05.
"""

import dataclasses
import math

import numpy as np
from scipy import special, stats

# The normal quantile of a two-sided 95 % interval.
Z95 = 1.959963984540054
# The level of every test, and the false discovery rate of Benjamini-Hochberg.
ALPHA = 0.05

# The corrections for many tests: name -> what it controls, in words.
CORRECTIONS = {
    "fdr": "Benjamini-Hochberg false discovery rate q = 0.05 over the whole table",
    "bonferroni": "Bonferroni over the whole table (family-wise error 0.05)",
    "bonferroni-each": "Bonferroni within each output and day (family-wise error 0.05 "
                       "per output and day)",
}


def wilson(k, n):
    """The 95 % Wilson score interval of k successes in n trials."""
    if n == 0:
        return (float("nan"), float("nan"))
    p = k / n
    z2 = Z95 * Z95
    denominator = 1 + z2 / n
    centre = (p + z2 / (2 * n)) / denominator
    half = Z95 * math.sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / denominator
    # At k = 0 and k = n one end is exactly 0 or 1; rounding would leave a
    # last-bit remainder (5.55e-17) there.
    low = 0.0 if k == 0 else max(0.0, centre - half)
    high = 1.0 if k == n else min(1.0, centre + half)
    return (low, high)


def ranks(values):
    """Ranks 1..n, ties sharing their average rank."""
    return stats.rankdata(np.asarray(values, dtype=float), method="average")


def _residual(target, others):
    """The residual of the least-squares fit of target on the columns of
    others and an intercept."""
    design = np.column_stack([np.ones(len(target)), others])
    coefficients, *_ = np.linalg.lstsq(design, target, rcond=None)
    return target - design @ coefficients


def _varies(residual, scale):
    # Ranks are at most n, so a residual norm far below one rank step is a
    # rounding remainder of an exact fit, not variation.
    return np.linalg.norm(residual) > 1e-9 * max(1.0, scale)


def prcc(parameters, output):
    """PRCC and its two-sided p-value for every column of parameters (an
    N x k array) against output (N values). Returns two arrays of k values,
    NaN where the coefficient is undefined (see the module's description)."""
    x = np.asarray(parameters, dtype=float)
    y = np.asarray(output, dtype=float)
    if x.ndim != 2 or y.shape != (x.shape[0],):
        raise ValueError("prcc: parameters must be N x k and output N values")
    n, k = x.shape
    coefficients = np.full(k, np.nan)
    p_values = np.full(k, np.nan)
    df = n - 2 - (k - 1)
    if df < 1:
        return coefficients, p_values
    rx = np.column_stack([ranks(x[:, j]) for j in range(k)])
    ry = ranks(y)
    for j in range(k):
        others = np.delete(rx, j, axis=1)
        ex = _residual(rx[:, j], others)
        ey = _residual(ry, others)
        if not (_varies(ex, n) and _varies(ey, n)):
            continue
        r = float(np.dot(ex, ey) / (np.linalg.norm(ex) * np.linalg.norm(ey)))
        r = min(1.0, max(-1.0, r))
        coefficients[j] = r
        if abs(r) >= 1.0:
            p_values[j] = 0.0
        else:
            t = r * math.sqrt(df / (1.0 - r * r))
            p_values[j] = float(2.0 * stats.t.sf(abs(t), df))
    return coefficients, p_values


def vargha_delaney(x, y):
    """A(X, Y) = P(X > Y) + 0.5 P(X = Y) over all pairs of one value of x and
    one of y: 0.5 when neither set tends to be larger."""
    x = np.asarray(x, dtype=float)
    y = np.asarray(y, dtype=float)
    m, n = len(x), len(y)
    if m == 0 or n == 0:
        return float("nan")
    # The rank-sum form of the pair count: with average ranks in the pooled
    # sample, the ranks of x sum to m(m+1)/2 + #(x > y) + 0.5 #(x = y).
    r = ranks(np.concatenate([x, y]))[:m].sum()
    return float((r - m * (m + 1) / 2.0) / (m * n))


def student_cdf(t, v):
    """Distribution function of Student t with v degrees of freedom, in the
    form of the model's outcome test (regularised incomplete beta)."""
    tail = 0.5 * special.betainc(v / 2.0, 0.5, v / (v + t * t))
    return tail if t < 0 else 1.0 - tail


def growth_test(before, after):
    """The model's outcome test on two windows of a load: the one-sided
    Welch test that the later window's mean is larger. Returns the p-value
    (growing when below 0.05). Both windows hold the same number of values;
    the degrees of freedom are the model's (n + 1 in the denominators, minus
    2, a machine epsilon against windows without variance)."""
    windows = [np.asarray(before, dtype=float), np.asarray(after, dtype=float)]
    n = len(windows[0])
    if n < 2 or len(windows[1]) != n:
        raise ValueError("growth_test: two windows of the same length, at least 2")
    means = [float(w.mean()) for w in windows]
    # The squared standard errors of the two means.
    s = [float(w.var(ddof=1)) / n for w in windows]
    e = 2.220446049250313e-16
    v = (s[0] + s[1]) ** 2 / ((s[0] + e) ** 2 / (n + 1) + (s[1] + e) ** 2 / (n + 1)) - 2
    if v < 0:
        v = 10 * e
    if s[0] + s[1] > 0:
        return student_cdf((means[0] - means[1]) / math.sqrt(s[0] + s[1]), v)
    if means[1] > means[0]:
        return 0.0
    return 1.0 if means[1] < means[0] else 0.5


# ---------------------------------------------------------------------------
# PRCC intervals, thresholds and corrections


def prcc_interval(r, n, k):
    """The 95 % interval of a PRCC r over n samples of k parameters (p = k - 1
    held fixed): Fisher's z with N - 3 - p degrees of freedom. NaN when r is
    undefined or no degree of freedom is left."""
    df = n - 3 - (k - 1)
    if math.isnan(r) or df < 1:
        return (math.nan, math.nan)
    if abs(r) >= 1.0:
        return (r, r)
    z = math.atanh(r)
    half = Z95 / math.sqrt(df)
    return (math.tanh(z - half), math.tanh(z + half))


def prcc_threshold(n, k, alpha=ALPHA):
    """The smallest |PRCC| whose two-sided p-value is below alpha, over n
    samples of k parameters (the t test of prcc()); NaN without a degree of
    freedom."""
    df = n - 2 - (k - 1)
    if df < 1 or not alpha > 0:
        return math.nan
    t = float(stats.t.isf(alpha / 2.0, df))
    return t / math.sqrt(df + t * t)


def adjust(p_values, correction, groups=None):
    """The adjusted p-values of a correction (a key of CORRECTIONS) for many
    tests; NaN p-values (undefined tests) count as no test and stay NaN.
    groups: one key per test, the families of "bonferroni-each" (ignored by
    the others, which take the whole table as one family).

      fdr              Benjamini-Hochberg: the i-th smallest of m p-values
                       becomes min over j >= i of m p_(j) / j
      bonferroni       m p, at most 1
      bonferroni-each  m_g p within each group g of m_g tests
    """
    if correction not in CORRECTIONS:
        raise ValueError(f"adjust: unknown correction '{correction}'")
    p = np.asarray(p_values, dtype=float)
    adjusted = np.full(p.shape, np.nan)
    if correction == "bonferroni-each":
        if groups is None:
            raise ValueError("adjust: bonferroni-each needs the groups")
        keys = list(groups)
        for key in set(keys):
            where = np.array([g == key for g in keys])
            adjusted[where] = adjust(p[where], "bonferroni")
        return adjusted
    defined = ~np.isnan(p)
    m = int(np.count_nonzero(defined))
    if m == 0:
        return adjusted
    values = p[defined]
    if correction == "bonferroni":
        adjusted[defined] = np.minimum(1.0, values * m)
        return adjusted
    order = np.argsort(values, kind="stable")
    scaled = values[order] * m / np.arange(1, m + 1)
    # The least over all larger p-values: a step-up procedure.
    scaled = np.minimum.accumulate(scaled[::-1])[::-1]
    result = np.empty(m)
    result[order] = np.minimum(1.0, scaled)
    adjusted[defined] = result
    return adjusted


def significant(adjusted):
    """Whether each adjusted p-value is at most ALPHA (NaN: not)."""
    a = np.asarray(adjusted, dtype=float)
    return ~np.isnan(a) & (a <= ALPHA)


def p_cutoff(p_values, adjusted):
    """The largest raw p-value called significant after a correction (its
    cutoff as it fell in this table), or NaN when none is."""
    p = np.asarray(p_values, dtype=float)
    chosen = significant(adjusted)
    return float(p[chosen].max()) if chosen.any() else math.nan


# ---------------------------------------------------------------------------
# Two arms of an experiment


@dataclasses.dataclass
class Difference:
    """An arm against the first arm of an experiment on one output and day.
    Paired (the arms share their seeds): the median of the per-seed
    differences, its bootstrap 95 % interval (percentiles of the medians of
    resampled seeds) and the two-sided Wilcoxon signed-rank p-value (zero
    differences dropped, exact up to 50 others, else the normal
    approximation with its tie correction; all zero: p = 1). Unpaired: the difference of the
    two medians, its bootstrap interval (each arm resampled) and the
    two-sided Mann-Whitney U p-value. a: the Vargha-Delaney A of the arm
    against the first (0.5: neither larger)."""
    paired: bool
    n: int  # seeds in both arms (paired), or runs of the arm
    median_first: float
    median_arm: float
    median_difference: float
    low: float
    high: float
    p: float
    a: float

    @property
    def test(self):
        return "Wilcoxon signed-rank" if self.paired else "Mann-Whitney U"


def _percentiles(values):
    low, high = np.percentile(values, [2.5, 97.5])
    return float(low), float(high)


def paired_difference(first, arm, draws=2000, seed=1):
    """first and arm: the values of the same seeds, in the same order."""
    x = np.asarray(first, dtype=float)
    y = np.asarray(arm, dtype=float)
    d = y - x
    n = len(d)
    if n == 0:
        return Difference(True, 0, *([math.nan] * 7))
    rng = np.random.default_rng(seed)
    medians = np.median(d[rng.integers(0, n, (draws, n))], axis=1)
    low, high = _percentiles(medians)
    # Wilcoxon's own rule for zero differences: they are dropped. Dropped
    # here rather than by SciPy, which would leave the exact distribution of
    # the rest (up to 50 differences) for a normal approximation.
    nonzero = d[d != 0]
    if len(nonzero) == 0:
        p = 1.0
    else:
        p = float(stats.wilcoxon(nonzero, alternative="two-sided").pvalue)
    return Difference(True, n, float(np.median(x)), float(np.median(y)), float(np.median(d)),
                      low, high, p, vargha_delaney(y, x))


def unpaired_difference(first, arm, draws=2000, seed=1):
    x = np.asarray(first, dtype=float)
    y = np.asarray(arm, dtype=float)
    if len(x) == 0 or len(y) == 0:
        return Difference(False, len(y), *([math.nan] * 7))
    rng = np.random.default_rng(seed)
    mx = np.median(x[rng.integers(0, len(x), (draws, len(x)))], axis=1)
    my = np.median(y[rng.integers(0, len(y), (draws, len(y)))], axis=1)
    low, high = _percentiles(my - mx)
    pooled = np.concatenate([x, y])
    if np.all(pooled == pooled[0]):
        p = 1.0
    else:
        p = float(stats.mannwhitneyu(y, x, alternative="two-sided").pvalue)
    return Difference(False, len(y), float(np.median(x)), float(np.median(y)),
                      float(np.median(y) - np.median(x)), low, high, p, vargha_delaney(y, x))


def fisher_exact(k, n, k_first, n_first):
    """The two-sided p-value of Fisher's exact test of k of n against k_first
    of n_first (a 2 x 2 table of the two arms): the sum of the
    hypergeometric probabilities of the tables with the same margins that
    are no more likely than the one seen."""
    if n == 0 or n_first == 0:
        return math.nan
    return float(stats.fisher_exact([[k, n - k], [k_first, n_first - k_first]])[1])
