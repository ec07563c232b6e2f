"""Sequential Monte Carlo approximate Bayesian computation (ABC-SMC; Toni,
Welch, Strelkowa, Ipsen and Stumpf 2009, J R Soc Interface 6:187), with the
weights and the perturbation kernel of Beaumont, Cornuet, Marin and Robert
2009 (Biometrika 96:983).

A population of particles (parameter values) moves from the prior towards
the posterior through generations of shrinking tolerance. Generation 0 is
drawn from the prior and accepted whole. Generation t draws a particle of
generation t - 1 by its weight, moves it by a Gaussian kernel whose
covariance is twice the weighted covariance of generation t - 1, and keeps
it when the distance of its runs to the targets is at most the tolerance;
its weight is the prior density over the kernel mixture,

    w_i  proportional to  prior(theta_i) / sum_j w_j K(theta_i | theta_j),

normalised to sum 1. A move that leaves the prior is drawn again: such a
particle is never run.

Everything here works in the prior's own scale (Prior): the value itself
for a uniform range, its log10 for a log range, and for an integer
parameter a continuous value over [lo, hi + 1) whose integer part the model
runs (so each integer is equally likely under the prior). In that scale the
prior is uniform on a box, and its density cancels in the weights.
"""

import math

import numpy as np

from .plan import integer_bounds, value_text


class Prior:
    """The box of the prior in its own scale, from the sweep's ranges."""

    def __init__(self, ranges):
        self.ranges = list(ranges)
        low, high = [], []
        for r in self.ranges:
            lo, hi = (integer_bounds(r)[0], integer_bounds(r)[1] + 1) if r.integer else \
                (r.low, r.high)
            if r.log:
                lo, hi = math.log10(lo), math.log10(hi)
            low.append(lo)
            high.append(hi)
        self.low = np.array(low, dtype=float)
        self.high = np.array(high, dtype=float)

    @property
    def names(self):
        return [r.name for r in self.ranges]

    def __len__(self):
        return len(self.ranges)

    def draw(self, rng, count):
        return self.low + rng.random((count, len(self))) * (self.high - self.low)

    def contains(self, z):
        """Per row of z: inside the box (the upper end excluded, as for an
        LHS sample)."""
        z = np.atleast_2d(z)
        return np.all((z >= self.low) & (z < self.high), axis=1)

    def values(self, z):
        """The model's values of rows of z (floats; integers as whole
        numbers)."""
        z = np.atleast_2d(z)
        values = np.empty_like(z)
        for j, r in enumerate(self.ranges):
            v = 10.0 ** z[:, j] if r.log else z[:, j].copy()
            if r.integer:
                first, last = integer_bounds(r)
                v = np.clip(np.floor(v), first, last)
            values[:, j] = v
        return values

    def texts(self, z):
        """The value texts of rows of z, as the command lines take them."""
        return [[value_text(v, r.integer) for v, r in zip(row, self.ranges)]
                for row in self.values(z)]


def weighted_covariance(z, weights):
    """The weighted covariance of a population (rows of z), as a d x d
    matrix."""
    z = np.atleast_2d(z)
    w = np.asarray(weights, dtype=float)
    w = w / w.sum()
    mean = w @ z
    d = z - mean
    return (w[:, None] * d).T @ d


def kernel_covariance(z, weights, prior):
    """Beaumont's kernel: twice the weighted covariance, with a floor on
    each variance (a millionth of the prior's width squared) so that a
    population that collapsed onto one value still moves."""
    cov = 2.0 * weighted_covariance(z, weights)
    floor = ((prior.high - prior.low) * 1e-3) ** 2
    cov[np.diag_indices_from(cov)] = np.maximum(np.diag(cov), floor)
    return cov


def perturb(rng, z, weights, cov, prior, count):
    """count new particles: each a particle of z drawn by its weight and
    moved by N(0, cov), drawn again until it lies inside the prior. Returns
    the particles and how many moves left the prior (never run)."""
    w = np.asarray(weights, dtype=float)
    w = w / w.sum()
    chol = np.linalg.cholesky(cov)
    out = np.empty((count, len(prior)))
    outside = 0
    filled = 0
    while filled < count:
        need = count - filled
        picks = rng.choice(len(z), size=need, p=w)
        moved = z[picks] + rng.standard_normal((need, len(prior))) @ chol.T
        inside = prior.contains(moved)
        outside += int(np.count_nonzero(~inside))
        kept = moved[inside]
        out[filled:filled + len(kept)] = kept
        filled += len(kept)
    return out, outside


def next_weights(new, old, old_weights, cov):
    """The weights of accepted particles new, moved from the population old
    with its weights by the Gaussian kernel of covariance cov: 1 over the
    kernel mixture (the prior is uniform in its scale), normalised."""
    old_w = np.asarray(old_weights, dtype=float)
    old_w = old_w / old_w.sum()
    inverse = np.linalg.inv(cov)
    d = new[:, None, :] - old[None, :, :]
    quadratic = np.einsum("ijk,kl,ijl->ij", d, inverse, d)
    mixture = np.exp(-0.5 * quadratic) @ old_w
    w = 1.0 / mixture
    return w / w.sum()


def effective_sample_size(weights):
    w = np.asarray(weights, dtype=float)
    w = w / w.sum()
    return float(1.0 / np.sum(w * w))


def weighted_quantile(values, weights, q):
    """The q-quantile of values under weights: the least value whose
    cumulative weight reaches q (the weighted median at q = 0.5)."""
    values = np.asarray(values, dtype=float)
    w = np.asarray(weights, dtype=float)
    order = np.argsort(values, kind="stable")
    cumulative = np.cumsum(w[order]) / w.sum()
    at = int(np.searchsorted(cumulative, q - 1e-12))
    return float(values[order][min(at, len(values) - 1)])


def next_epsilon(distances, quantile, final=None):
    """The tolerance of the next generation: the quantile of the last
    generation's distances, not below the final tolerance."""
    eps = float(np.quantile(np.asarray(distances, dtype=float), quantile))
    return max(eps, final) if final is not None else eps
