"""The statistics against independent computations and hand-computed values."""

import math

import numpy as np
import pytest
from scipy import stats as sps

from granuloma_sweep.stats import (adjust, fisher_exact, growth_test, paired_difference, prcc,
                                   prcc_interval, prcc_threshold, significant,
                                   unpaired_difference, vargha_delaney, wilson)


def prcc_by_inverse(x, y):
    """PRCC from the inverse P of the rank correlation matrix of parameters
    and output: -P_jy / sqrt(P_jj P_yy)."""
    table = np.column_stack([x, y])
    ranked = np.column_stack([sps.rankdata(c) for c in table.T])
    p = np.linalg.inv(np.corrcoef(ranked, rowvar=False))
    k = x.shape[1]
    return np.array([-p[j, k] / math.sqrt(p[j, j] * p[k, k]) for j in range(k)])


def regression_p_values(x, y):
    """Two-sided p-values of the coefficients of the ordinary least-squares
    fit of rank(y) on all parameter ranks (with intercept): the t test of a
    coefficient equals the t test of the partial correlation."""
    n, k = x.shape
    design = np.column_stack([np.ones(n)] + [sps.rankdata(c) for c in x.T])
    target = sps.rankdata(y)
    inverse = np.linalg.inv(design.T @ design)
    beta = inverse @ design.T @ target
    residual = target - design @ beta
    df = n - k - 1
    sigma2 = residual @ residual / df
    t = beta[1:] / np.sqrt(sigma2 * np.diag(inverse)[1:])
    return 2 * sps.t.sf(np.abs(t), df)


@pytest.fixture
def table():
    rng = np.random.default_rng(7)
    n = 40
    x = np.column_stack([rng.uniform(0, 1, n), 10 ** rng.uniform(-3, -1, n),
                         rng.integers(1, 6, n)])  # the third with ties
    # Ties in the output too: rounded to a coarse grid.
    y = np.round(3 * x[:, 0] - 40 * x[:, 1] + rng.normal(0, 0.4, n), 1)
    return x, y


def test_prcc_equals_the_inverse_of_the_rank_correlation_matrix(table):
    x, y = table
    r, _ = prcc(x, y)
    np.testing.assert_allclose(r, prcc_by_inverse(x, y), rtol=0, atol=1e-10)


def test_prcc_p_values_equal_the_regression_coefficient_tests(table):
    x, y = table
    _, p = prcc(x, y)
    np.testing.assert_allclose(p, regression_p_values(x, y), rtol=1e-8, atol=1e-14)


def test_prcc_finds_the_one_parameter_that_matters():
    rng = np.random.default_rng(3)
    n = 200
    x = rng.uniform(0, 1, (n, 4))
    # Monotone in the second parameter only, plus noise.
    y = np.exp(4 * x[:, 1]) + rng.normal(0, 1, n)
    r, p = prcc(x, y)
    assert r[1] > 0.9 and p[1] < 1e-10
    for j in (0, 2, 3):
        assert abs(r[j]) < 0.2, f"parameter {j}: {r[j]}"
    # A decreasing function gives the opposite sign.
    r, _ = prcc(x, -y)
    assert r[1] < -0.9


@pytest.mark.parametrize("case, x, y, defined", [
    # An output that does not vary has no rank order.
    ("constant output", np.array([[1, 5], [2, 3], [3, 6], [4, 1], [5, 2], [6, 4]]),
     np.ones(6), [False, False]),
    # A parameter that does not vary: undefined for it only.
    ("constant parameter", np.column_stack([np.ones(8), np.arange(8.0)]),
     np.arange(8.0) ** 2 + [0, 1, 0, 1, 0, 1, 0, 1], [False, True]),
    # k = 3 parameters need N >= k + 2 = 5 samples for one degree of freedom.
    ("too few samples", np.arange(12.0).reshape(4, 3) % 5, np.arange(4.0), [False] * 3),
])
def test_prcc_undefined_cases_give_nan(case, x, y, defined):
    r, p = prcc(x, y)
    assert list(~np.isnan(r)) == defined, case
    assert list(~np.isnan(p)) == defined, case


@pytest.mark.parametrize("x, y, expected", [
    ([3], [1], 1.0),
    ([1], [3], 0.0),
    ([5, 5], [5, 5], 0.5),
    # 1 < 2, 2, 4; 2 = 2, 2 (two ties), 2 < 4; 3 > 2, 2 and 3 < 4:
    # (2 + 0.5 * 2) / 9.
    ([1, 2, 3], [2, 2, 4], 3 / 9),
    # 1 = 1 twice, 2 > 1: (1 + 0.5 * 2) / 3.
    ([1, 1, 2], [1], 2 / 3),
    # Every x above every y but one tie: (5 + 0.5) / 6.
    ([4, 5, 6], [3, 4], 5.5 / 6),
])
def test_vargha_delaney_a_against_hand_counts(x, y, expected):
    assert vargha_delaney(x, y) == pytest.approx(expected, abs=1e-12)
    # A(Y, X) = 1 - A(X, Y).
    assert vargha_delaney(y, x) == pytest.approx(1 - expected, abs=1e-12)


def test_growth_test_against_a_hand_computed_welch_test():
    # Means 2 and 5, variances 1: squared standard errors 1/3 each; the
    # model's degrees of freedom (2/3)^2 / (2 (1/3)^2 / 4) - 2 = 6;
    # t = -3 / sqrt(2/3).
    p = growth_test([1, 2, 3], [4, 5, 6])
    assert p == pytest.approx(sps.t.cdf(-3 / math.sqrt(2 / 3), 6), rel=1e-9)
    assert p < 0.05
    # Shrinking: p near 1, not growing.
    assert growth_test([4, 5, 6], [1, 2, 3]) == pytest.approx(1 - p, rel=1e-9)


@pytest.mark.parametrize("before, after, expected", [
    ([3, 3, 3], [3, 3, 3], 0.5),  # no variance, equal means: no evidence
    ([3, 3, 3], [4, 4, 4], 0.0),
    ([4, 4, 4], [3, 3, 3], 1.0),
])
def test_growth_test_without_variance(before, after, expected):
    assert growth_test(before, after) == expected


# ---------------------------------------------------------------------------
# Corrections for many tests, PRCC intervals and thresholds


@pytest.mark.parametrize("correction, p, expected", [
    # Benjamini-Hochberg by hand: sorted 0.005, 0.01, 0.03, 0.04 times 4 / rank
    # = 0.02, 0.02, 0.04, 0.04 (already rising).
    ("fdr", [0.01, 0.04, 0.03, 0.005], [0.02, 0.04, 0.04, 0.02]),
    # 0.04 x 3 / 3 = 0.04 lowers 0.03 x 3 / 2 = 0.045 (step-up).
    ("fdr", [0.01, 0.03, 0.04], [0.03, 0.04, 0.04]),
    # Undefined tests are no tests: m = 2.
    ("fdr", [0.2, math.nan, 0.01], [0.2, math.nan, 0.02]),
    ("bonferroni", [0.01, 0.3, math.nan, 0.001], [0.03, 0.9, math.nan, 0.003]),
    ("bonferroni", [0.6, 0.5], [1.0, 1.0]),
])
def test_adjusted_p_values_against_hand_values(correction, p, expected):
    np.testing.assert_allclose(adjust(p, correction), expected, rtol=1e-12)


def test_bonferroni_within_each_family():
    groups = [("living", 50), ("living", 50), ("tgam", 50), ("living", 50), ("tgam", 50)]
    np.testing.assert_allclose(adjust([0.01, 0.02, 0.01, math.nan, 0.3], "bonferroni-each",
                                      groups),
                               [0.02, 0.04, 0.02, math.nan, 0.6], rtol=1e-12)


def test_benjamini_hochberg_rejects_what_its_definition_rejects():
    """The step-up rule itself: reject the k smallest p-values, k the largest
    rank with p_(k) <= k q / m; on many random tables with some true effects."""
    rng = np.random.default_rng(11)
    for _ in range(200):
        m = int(rng.integers(1, 60))
        p = np.where(rng.random(m) < 0.3, rng.random(m) * 0.01, rng.random(m))
        order = np.sort(p)
        passing = [k for k in range(1, m + 1) if order[k - 1] <= k * 0.05 / m]
        cut = order[max(passing) - 1] if passing else -1.0
        np.testing.assert_array_equal(significant(adjust(p, "fdr")), p <= cut)


def test_prcc_interval_against_hand_values():
    # r = 0.5, N = 40, 10 parameters: z = atanh(0.5) = ln(3) / 2, 40 - 3 - 9
    # = 28 degrees of freedom, half width 1.959964 / sqrt(28); with bc -l,
    # tanh(z - h) = 0.1770231, tanh(z + h) = 0.7257576.
    low, high = prcc_interval(0.5, 40, 10)
    assert (low, high) == (pytest.approx(0.1770231, abs=1e-7), pytest.approx(0.7257576, abs=1e-7))
    # Symmetric in the sign; undefined without a degree of freedom.
    assert prcc_interval(-0.5, 40, 10) == (pytest.approx(-high), pytest.approx(-low))
    assert all(math.isnan(v) for v in prcc_interval(0.5, 12, 10))
    assert all(math.isnan(v) for v in prcc_interval(math.nan, 40, 10))


def test_prcc_interval_and_p_value_hold_their_level_when_the_effect_is_zero():
    """An output independent of every parameter: the interval holds the true
    0 in about 95 % of sweeps, and p < 0.05 in about 5 %."""
    rng = np.random.default_rng(5)
    n, k, trials = 30, 4, 2000
    covered = rejected = 0
    for _ in range(trials):
        x = rng.uniform(0, 1, (n, k))
        y = rng.lognormal(0, 1, n)
        r, p = prcc(x, y)
        low, high = prcc_interval(r[0], n, k)
        covered += low <= 0 <= high
        rejected += p[0] < 0.05
    # Binomial standard error at 2000 trials: 0.005.
    assert 0.93 <= covered / trials <= 0.97
    assert 0.03 <= rejected / trials <= 0.07


@pytest.mark.parametrize("n, k, alpha, expected", [
    # The textbook critical Pearson r of 10 pairs at 0.05: 0.632.
    (10, 1, 0.05, 0.632),
    # 40 samples of 10 parameters (29 degrees of freedom), 0.05 / 10:
    # t = 3.038, r = 3.038 / sqrt(29 + 3.038^2) = 0.491.
    (40, 10, 0.005, 0.491),
])
def test_prcc_threshold_against_critical_values(n, k, alpha, expected):
    assert prcc_threshold(n, k, alpha) == pytest.approx(expected, abs=6e-4)
    assert math.isnan(prcc_threshold(k + 1, k, alpha))


# ---------------------------------------------------------------------------
# The arms of an experiment


def test_paired_difference_of_an_exact_shift():
    x = np.array([3.0, 10.0, 7.0, 1.0, 12.0, 5.0, 8.0, 2.0])
    d = paired_difference(x, x + 5)
    assert (d.paired, d.n, d.median_difference, d.low, d.high) == (True, 8, 5.0, 5.0, 5.0)
    # All 8 differences positive: exact two-sided p = 2 / 2^8.
    assert d.p == pytest.approx(2 / 256)
    assert d.test == "Wilcoxon signed-rank"


def test_paired_difference_signed_ranks_by_hand():
    # Differences 1, -2, 3, 4, 5, 6 (and a zero, dropped): ranks of |d| 1..6,
    # the negative sum 2; P(T <= 2) under the null: subsets of 1..6 with sum
    # <= 2 are {}, {1}, {2}: 3 of 64, two-sided 6/64.
    x = np.zeros(7)
    d = paired_difference(x, np.array([1.0, -2.0, 3.0, 4.0, 5.0, 6.0, 0.0]))
    assert d.p == pytest.approx(6 / 64)
    assert d.median_difference == 3.0


def test_paired_interval_covers_a_known_shift():
    """Per-seed differences 5 + noise (symmetric about 0, so their median is
    5): the bootstrap 95 % interval of the median holds 5 in about 95 % of
    experiments of 20 seeds, and the signed-rank test finds the shift."""
    rng = np.random.default_rng(17)
    trials, covered, found = 400, 0, 0
    for t in range(trials):
        x = rng.lognormal(3, 1, 20)
        y = x + 5 + rng.normal(0, 4, 20)
        d = paired_difference(x, y, draws=1000, seed=t)
        covered += d.low <= 5 <= d.high
        found += d.p < 0.05
    # The percentile interval of a median from 20 values: about 95 %
    # (binomial standard error 0.011 at 400 experiments).
    assert 0.91 <= covered / trials <= 0.98
    # The power of the one-sample signed-rank test of a shift of 1.25
    # standard deviations with 20 pairs is above 0.95 (the t test's is 0.99).
    assert found / trials > 0.9


def test_paired_difference_of_a_true_zero_effect():
    # The same runs: every difference 0, nothing to find.
    x = np.array([4.0, 1.0, 9.0])
    d = paired_difference(x, x)
    assert (d.median_difference, d.low, d.high, d.p, d.a) == (0.0, 0.0, 0.0, 1.0, 0.5)
    # Noise only: the test calls a difference in about 5 % of experiments.
    rng = np.random.default_rng(23)
    rate = np.mean([paired_difference(rng.normal(0, 1, 20), rng.normal(0, 1, 20),
                                      draws=100).p < 0.05 for _ in range(2000)])
    assert 0.03 <= rate <= 0.07


def test_unpaired_difference_by_hand():
    d = unpaired_difference([1.0, 2.0, 3.0], [4.0, 5.0, 7.0])
    # Every run of the arm above every first one: the exact two-sided p is
    # 2 / C(6, 3); the medians 2 and 5.
    assert (d.paired, d.median_difference, d.a) == (False, 3.0, 1.0)
    assert d.p == pytest.approx(0.1)
    assert d.test == "Mann-Whitney U"
    same = unpaired_difference([2.0, 2.0], [2.0, 2.0, 2.0])
    assert (same.median_difference, same.p) == (0.0, 1.0)


@pytest.mark.parametrize("k, n, k0, n0, expected", [
    # 5 of 20 against 0 of 20: P(0) = C(20, 5) / C(40, 5) = 15504 / 658008,
    # and the table as unlikely on the other side, 5 of 20 in the first arm.
    (5, 20, 0, 20, 2 * 15504 / 658008),
    # 2 of 3 against 0 of 3: P(2) = P(0) = 3 / 15, P(1) = 9 / 15.
    (2, 3, 0, 3, 6 / 15),
    (3, 10, 3, 10, 1.0),
])
def test_fisher_exact_against_hand_values(k, n, k0, n0, expected):
    assert fisher_exact(k, n, k0, n0) == pytest.approx(expected, rel=1e-9)
    assert fisher_exact(k0, n0, k, n) == pytest.approx(expected, rel=1e-9)


@pytest.mark.parametrize("k, n, low, high", [
    # 0 of 20: the upper end z^2 / (n + z^2) = 3.841459 / 23.841459.
    (0, 20, 0.0, 0.1611252),
    (20, 20, 1 - 0.1611252, 1.0),
    # 5 of 20 with bc -l: centre (0.25 + z^2 / 40) / (1 + z^2 / 20), half
    # width z sqrt(0.25 x 0.75 / 20 + z^2 / 1600) / (1 + z^2 / 20).
    (5, 20, 0.1118617, 0.4687009),
])
def test_wilson_against_hand_values(k, n, low, high):
    assert wilson(k, n) == (pytest.approx(low, abs=1e-7), pytest.approx(high, abs=1e-7))
