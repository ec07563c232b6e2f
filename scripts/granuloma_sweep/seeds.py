"""How many seeds: two questions, each answered as it is asked.

A sweep of samples (LHS) with R seeds per sample: how much of an output's
spread comes from the seeds? Per output and day a one-way random-effects
analysis of variance over the samples (groups) and their seeds gives the
variance between samples (sb2) and within a sample (sw2); their intraclass
correlation ICC = sb2 / (sb2 + sw2) is the share of the variance the
parameters explain. A sample's mean over R seeds carries the seed variance
sw2 / R: its seed share is (sw2 / R) / (sb2 + sw2 / R), below 10 % from
R > 9 sw2 / sb2 on.

An experiment: how many seeds per arm find an effect of a given size? From
pilot runs (one arm, with an effect imposed on it, or two arms as they
are), the power of the two-sided Mann-Whitney U test at 0.05 for n seeds
per arm is the share of resampled experiments (n runs drawn with
replacement from each arm) that it calls different; the answer is the least
n with a power of at least 80 %. An effect on one arm is either a
Vargha-Delaney A (0.64 and 0.71 are Vargha and Delaney's medium and large
effects): the arm shifted by the amount that gives that A against itself,
or a ratio of medians: the arm multiplied by it.
"""

import dataclasses
import math
import re

import numpy as np
from scipy import stats

from .plan import fail
from .stats import ALPHA, vargha_delaney

# A sample's seed share of its mean is to stay below this.
SEED_SHARE = 0.10
POWER = 0.80
# The largest number of seeds per arm the search tries.
MOST_SEEDS = 2000
DEFAULT_EFFECTS = ("A=0.64", "A=0.71")


# ---------------------------------------------------------------------------
# Seeds within samples of a sweep


@dataclasses.dataclass
class Share:
    samples: int  # samples with at least one value
    seeds: float  # mean seeds per sample
    between: float  # sb2
    within: float  # sw2
    icc: float
    seed_share: float  # of a sample's mean over its seeds as run
    needed: float  # seeds per sample for a seed share below SEED_SHARE; inf if none

    @property
    def needed_text(self):
        return "none" if math.isinf(self.needed) else (
            "nan" if math.isnan(self.needed) else str(int(self.needed)))


def seed_share(values):
    """The variance components of values (samples x seeds, NaN where a run
    has no value) by one-way random-effects ANOVA (groups of unequal size
    weighted by n0, the usual estimator). NaN where there is no sample with
    two seeds or fewer than two samples."""
    rows = [v[~np.isnan(v)] for v in np.asarray(values, dtype=float)]
    rows = [r for r in rows if len(r)]
    a = len(rows)
    sizes = np.array([len(r) for r in rows], dtype=float)
    total = float(sizes.sum())
    nan = Share(a, float(sizes.mean()) if a else math.nan, math.nan, math.nan, math.nan,
                math.nan, math.nan)
    if a < 2 or total - a < 1:
        return nan
    means = np.array([r.mean() for r in rows])
    grand = float(np.concatenate(rows).mean())
    msb = float(np.sum(sizes * (means - grand) ** 2)) / (a - 1)
    msw = float(sum(np.sum((r - m) ** 2) for r, m in zip(rows, means))) / (total - a)
    n0 = (total - float(np.sum(sizes ** 2)) / total) / (a - 1)
    between = max(0.0, (msb - msw) / n0)
    within = msw
    if between + within == 0:
        return nan
    icc = between / (between + within)
    r = float(sizes.mean())
    share = (within / r) / (between + within / r)
    if within == 0:
        needed = 1.0
    elif between == 0:
        needed = math.inf
    else:
        # share < SEED_SHARE  <=>  R > (1 - s) / s * sw2 / sb2
        needed = float(math.floor((1 - SEED_SHARE) / SEED_SHARE * within / between) + 1)
    return Share(a, r, between, within, icc, share, needed)


# ---------------------------------------------------------------------------
# Seeds per arm of an experiment


@dataclasses.dataclass(frozen=True)
class Effect:
    """An effect to find: kind "A" (a Vargha-Delaney A) or "ratio" (of
    medians), its size, or kind "arms" (two pilot arms as they are)."""
    kind: str
    size: float = math.nan

    @property
    def text(self):
        return "arms" if self.kind == "arms" else f"{self.kind}={self.size:g}"


def parse_effect(text):
    m = re.fullmatch(r"(A|ratio)=([0-9]*\.?[0-9]+([eE][+-]?[0-9]+)?)", text.strip())
    if not m:
        fail(f"--effect expects A=VALUE (a Vargha-Delaney A, e.g. 0.71) or ratio=VALUE "
             f"(of medians, e.g. 2): '{text}'")
    size = float(m.group(2))
    if m.group(1) == "A" and not 0 < size < 1:
        fail(f"--effect {text}: A lies between 0 and 1 (0.5: no effect)")
    if m.group(1) == "ratio" and not size > 0:
        fail(f"--effect {text}: a ratio of medians must be above 0")
    return Effect(m.group(1), size)


def shift_for_a(x, target):
    """The least shift s >= 0 (the greatest s <= 0, for a target below 0.5)
    with A(x + s, x) over all pairs of values of x at least (at most) the
    target, and the A it gives: ties and gaps in x can make that A overshoot
    the target.

    A(x + s, x) = P(d < s) + 0.5 P(d = s) over the n^2 differences d =
    x_j - x_i: constant between two neighbouring differences, so the
    differences themselves and the midpoints between them are the only
    shifts to try."""
    x = np.asarray(x, dtype=float)
    sign = 1.0 if target >= 0.5 else -1.0
    want = target if sign > 0 else 1.0 - target
    d = np.sort((x[None, :] - x[:, None]).ravel())
    steps = np.unique(d[d >= 0])
    candidates = np.sort(np.concatenate([steps, 0.5 * (steps[1:] + steps[:-1]),
                                         [steps[-1] + 1.0]]))
    below = np.searchsorted(d, candidates, side="left")
    at_or_below = np.searchsorted(d, candidates, side="right")
    a = (below + 0.5 * (at_or_below - below)) / len(d)
    first = int(np.argmax(a >= want - 1e-12))
    achieved = float(a[first])
    return sign * float(candidates[first]), (achieved if sign > 0 else 1.0 - achieved)


def treated_arm(control, effect):
    """The values of a treated arm made from a pilot arm: shifted to an A,
    or multiplied by a ratio; and the A it has against the pilot."""
    x = np.asarray(control, dtype=float)
    if effect.kind == "ratio":
        y = x * effect.size
        return y, vargha_delaney(y, x)
    shift, achieved = shift_for_a(x, effect.size)
    return x + shift, achieved


def called_different(x, y, alpha=ALPHA):
    """The decision of the experiment on two sets of runs (the last axis):
    the two-sided Mann-Whitney U test at alpha."""
    p = stats.mannwhitneyu(x, y, alternative="two-sided", axis=-1).pvalue
    return np.asarray(p) < alpha


def power(control, treated, n, draws=1000, rng=None, alpha=ALPHA):
    """The share of draws experiments of n runs per arm, each drawn with
    replacement from control and from treated, that are called different."""
    rng = np.random.default_rng(1) if rng is None else rng
    x = rng.choice(np.asarray(control, dtype=float), size=(draws, n), replace=True)
    y = rng.choice(np.asarray(treated, dtype=float), size=(draws, n), replace=True)
    return float(np.mean(called_different(x, y, alpha)))


def seeds_needed(control, treated, draws=1000, seed=1, target=POWER, most=MOST_SEEDS):
    """The least number of seeds per arm whose power reaches target, and that
    power; (inf, the power at most) when even most seeds do not reach it.
    Every power estimate uses draws experiments from a generator seeded
    anew, so the answer is reproducible and the estimates at different n
    share their randomness (the search then meets fewer reversals)."""

    def at(n):
        return power(control, treated, n, draws, np.random.default_rng(seed))

    # Doubling to bracket the answer, then bisection inside the bracket.
    low, high = 1, 2
    p_high = at(high)
    while p_high < target:
        if high >= most:
            return math.inf, p_high
        low, high = high, min(most, 2 * high)
        p_high = at(high)
    while high - low > 1:
        middle = (low + high) // 2
        p_middle = at(middle)
        if p_middle >= target:
            high, p_high = middle, p_middle
        else:
            low = middle
    return float(high), p_high


@dataclasses.dataclass
class Answer:
    output: str
    day: int
    effect: str
    a: float  # the A of the treated arm against the control
    ratio: float  # of the medians, treated over control (NaN at a median 0)
    needed: float  # seeds per arm; inf beyond MOST_SEEDS, NaN if undefined
    power: float  # at that many seeds

    @property
    def needed_text(self):
        if math.isnan(self.needed):
            return "nan"
        return f"more than {MOST_SEEDS}" if math.isinf(self.needed) else str(int(self.needed))


def answer(output, day, control, effect, treated=None, draws=1000, seed=1):
    """The seeds per arm to find effect, from the pilot values of control
    (and of treated, for effect kind "arms"). A pilot without variation
    leaves an imposed effect undefined (NaN)."""
    control = np.asarray(control, dtype=float)
    if effect.kind == "arms":
        treated = np.asarray(treated, dtype=float)
        a = vargha_delaney(treated, control)
    else:
        if np.all(control == control[0]):
            return Answer(output, day, effect.text, math.nan, math.nan, math.nan, math.nan)
        treated, a = treated_arm(control, effect)
    median = float(np.median(control))
    ratio = float(np.median(treated)) / median if median != 0 else math.nan
    pooled = np.concatenate([control, treated])
    if np.all(pooled == pooled[0]):
        # Every run alike in both arms: no number of seeds tells them apart.
        return Answer(output, day, effect.text, a, ratio, math.inf, 0.0)
    needed, p = seeds_needed(control, treated, draws, seed)
    return Answer(output, day, effect.text, a, ratio, needed, p)
