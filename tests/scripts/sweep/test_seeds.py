"""How many seeds: the variance components of a sweep of samples, and the
seeds per arm of an experiment, against hand values, known answers and
simulations of the experiment itself."""

import math

import numpy as np
import pytest
from scipy import stats as sps

from granuloma_sweep.seeds import (Effect, answer, called_different, parse_effect, power,
                                   seed_share, seeds_needed, shift_for_a, treated_arm)


def test_seed_share_against_a_hand_computed_anova():
    # Three samples of two seeds: means 2, 6, 10; MSW = 3 x 2 x 1 / 3 = 2,
    # MSB = 2 (16 + 0 + 16) / 2 = 32, between = (32 - 2) / 2 = 15: ICC 15/17;
    # the mean of 2 seeds carries 1 of 16; R > 9 x 2 / 15 = 1.2 from 2 on.
    share = seed_share([[1, 3], [5, 7], [9, 11]])
    assert (share.between, share.within) == (pytest.approx(15.0), pytest.approx(2.0))
    assert share.icc == pytest.approx(15 / 17)
    assert share.seed_share == pytest.approx(1 / 16)
    assert share.needed == 2


def test_seed_share_of_unequal_samples_against_a_hand_computed_anova():
    # Sizes 3, 1, 2 (NaN: a run without a value), N = 6, means 2, 6, 6, grand
    # mean 4: MSB = (3 x 4 + 1 x 4 + 2 x 4) / 2 = 12, MSW = (2 + 0 + 2) / 3,
    # n0 = (6 - 14/6) / 2 = 11/6, between = (12 - 4/3) 6/11 = 64/11.
    share = seed_share([[1, 2, 3], [6, np.nan, np.nan], [5, 7, np.nan]])
    assert share.within == pytest.approx(4 / 3)
    assert share.between == pytest.approx(64 / 11)
    assert share.icc == pytest.approx((64 / 11) / (64 / 11 + 4 / 3))
    # R > 9 (4/3) / (64/11) = 2.06: 3 seeds.
    assert share.needed == 3


@pytest.mark.parametrize("between, within", [
    (4.0, 1.0),   # R > 9 / 4: 3 seeds
    (1.0, 1.5),   # R > 13.5: 14 seeds
    (0.0, 1.0),   # a true zero: the parameters explain nothing
])
def test_seed_share_recovers_known_components(between, within):
    rng = np.random.default_rng(21)
    samples, seeds = 3000, 4
    values = (rng.normal(0, math.sqrt(between), (samples, 1))
              + rng.normal(0, math.sqrt(within), (samples, seeds)))
    share = seed_share(values)
    # The standard errors at 3000 samples: about 3 % of within, 3 % of
    # between + within / 4.
    assert share.within == pytest.approx(within, rel=0.1)
    assert share.between == pytest.approx(between, abs=0.1 * (between + within / 4))
    icc = between / (between + within)
    assert share.icc == pytest.approx(icc, abs=0.03)
    if between == 0:
        # No number of seeds makes a difference that is not there visible.
        assert share.needed > 100
    else:
        ratio = 9 * within / between
        assert math.floor(0.9 * ratio) + 1 <= share.needed <= math.floor(1.1 * ratio) + 1


def test_seed_share_undefined():
    assert math.isnan(seed_share([[1.0, 2.0]]).icc)  # one sample
    assert math.isnan(seed_share([[1.0], [2.0]]).icc)  # one seed each
    assert math.isnan(seed_share([[3.0, 3.0], [3.0, 3.0]]).icc)  # no variation
    # No variation within samples: one seed is enough.
    assert seed_share([[1.0, 1.0], [2.0, 2.0]]).needed == 1


@pytest.mark.parametrize("x, target, shift, achieved", [
    # x = 0, 1, 2, 3: the 16 differences x_j - x_i; A(x + s, x) = P(d < s) +
    # 0.5 P(d = s). Between 0 and 1 it is 10/16; at 1, (10 + 1.5) / 16.
    ([0, 1, 2, 3], 0.6, 0.5, 10 / 16),
    ([0, 1, 2, 3], 0.7, 1.0, 11.5 / 16),
    ([0, 1, 2, 3], 0.3, -1.0, 4.5 / 16),
    ([0, 1, 2, 3], 0.5, 0.0, 0.5),
    # 39 runs alike and one apart: a shift between 0 and 5 lifts every run
    # above the 39 zeros and only the 5 above the 5: (40 x 39 + 1) / 1600.
    ([0] * 39 + [5], 0.64, 2.5, (40 * 39 + 1) / 1600),
])
def test_shift_for_a_against_hand_counts(x, target, shift, achieved):
    assert shift_for_a(x, target) == (pytest.approx(shift), pytest.approx(achieved))


def test_the_decision_holds_its_level_when_two_seed_sets_come_from_one_distribution():
    """Two sets of 20 runs of one skewed distribution are called different
    in about 5 % of experiments: not never, and not nearly always."""
    rng = np.random.default_rng(8)
    x = rng.lognormal(3, 1, (4000, 20))
    y = rng.lognormal(3, 1, (4000, 20))
    rate = float(np.mean(called_different(x, y)))
    # Binomial standard error at 4000 experiments: 0.0034.
    assert 0.04 <= rate <= 0.06, rate


# A large pilot of a normal output and the shift of Vargha and Delaney's
# large effect: A = Phi(d / sqrt(2)) for two normals d apart.
PILOT = np.random.default_rng(2).normal(0, 1, 1500)
D71 = math.sqrt(2) * sps.norm.ppf(0.71)


@pytest.fixture(scope="module")
def large_effect():
    """The pilot shifted to A = 0.71, and the A reached."""
    return treated_arm(PILOT, Effect("A", 0.71))


def simulated_power(d, n, experiments=4000, seed=9):
    """The experiment itself, run on the true distributions."""
    rng = np.random.default_rng(seed)
    x = rng.normal(0, 1, (experiments, n))
    y = rng.normal(d, 1, (experiments, n))
    return float(np.mean(called_different(x, y)))


def test_an_imposed_a_is_a_shift_of_the_size_of_the_theory(large_effect):
    treated, a = large_effect
    assert a == pytest.approx(0.71, abs=1e-3)
    assert float(np.mean(treated - PILOT)) == pytest.approx(D71, abs=0.03)


@pytest.mark.parametrize("n", [10, 25])
def test_a_known_shift_is_found_with_about_the_power_computed(n, large_effect):
    treated, _ = large_effect
    computed = power(PILOT, treated, n, draws=4000, rng=np.random.default_rng(4))
    # Both are estimates from 4000 experiments (standard error 0.008 each).
    assert computed == pytest.approx(simulated_power(D71, n), abs=0.035)


def test_seeds_for_a_large_effect_agree_with_noether(large_effect):
    """Noether's sample size of the Mann-Whitney test: n per arm =
    (z_0.975 + z_0.8)^2 / (6 (A - 0.5)^2) = 29.7 for A = 0.71; and at the
    number found the experiment itself has 80 % power."""
    treated, _ = large_effect
    needed, p = seeds_needed(PILOT, treated, draws=2000)
    noether = (sps.norm.ppf(0.975) + sps.norm.ppf(0.8)) ** 2 / (6 * 0.21 ** 2)
    assert abs(needed - noether) <= 3, (needed, noether)
    assert p >= 0.8
    assert simulated_power(D71, int(needed)) == pytest.approx(0.8, abs=0.04)


@pytest.mark.parametrize("effect", ["ratio=1", "A=0.5"])
def test_no_effect_is_found_at_the_level_of_the_test(effect):
    """A true zero effect: the power is the test's level at any number of
    seeds, so no number of seeds reaches 80 %."""
    treated, a = treated_arm(PILOT, parse_effect(effect))
    assert a == pytest.approx(0.5)
    assert power(PILOT, treated, 40, draws=4000) == pytest.approx(0.05, abs=0.015)
    result = answer("x", 1, PILOT[:200], parse_effect(effect), draws=200)
    assert math.isinf(result.needed) and result.needed_text == "more than 2000"


def test_a_ratio_of_medians_multiplies_the_pilot():
    pilot = np.array([10.0, 20.0, 40.0, 80.0, 160.0])
    treated, a = treated_arm(pilot, parse_effect("ratio=2"))
    np.testing.assert_array_equal(treated, 2 * pilot)
    # Each doubled run lies above its own value and every smaller one: 15 of
    # 25 pairs above, 4 tied (20 vs 2 x 10, ...): (15 + 2) / 25.
    assert a == pytest.approx(17 / 25)
    result = answer("x", 1, pilot, parse_effect("ratio=2"), draws=200)
    assert result.ratio == pytest.approx(2.0)
