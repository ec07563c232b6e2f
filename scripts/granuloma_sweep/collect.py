"""granuloma-sweep collect DIR: the results of a sweep, by its kind.

Every sweep: outcomes.csv, one row per finished run (its summary row, what
it varied, and its outcome class). Then

  grid        outcome-map.csv and outcome-map.png: per point the fractions
              of containment, dissemination and clearance with 95 % Wilson
              intervals (also for a summary table without sweep.json)
  lhs         prcc.csv, prcc-over-time.png, prcc-<output>-day<d>.png and
              rank-scatter-<output>-day<d>.png: the PRCC of every parameter
              for every output (runfiles.OUTPUTS) at the days of interest
              with its 95 % interval and its p-value adjusted for the many
              tests of the table (stats.CORRECTIONS), computed over the
              samples from each sample's mean over its finished replicates;
              replicates.csv: the seeds' share of the variance (seeds)
  efast       efast.csv and efast-over-time.png: the first-order and total
              indices of every parameter and of the dummy for every output at
              the days of interest, over the resamples, with p-values against
              the dummy's (efast); replicates.csv as for an LHS
  replicates  replicates.csv and replicates.txt: the seeds per arm an
              experiment needs to find an effect, from these pilot runs
              (seeds)

A run's value at a day is its statistics row of that day (see runfiles); a
sweep whose runs went on past clearance (sweep.json: "past_clearance") has
a row for every day, and a run without one has no value there.

A run is finished when its summary row is in DIR/summary.csv; the row is
matched to the run by its "set" column (the --set items; the --at items
after them are the same in every run) and its seed.
"""

import csv
import dataclasses
import math
import os
import sys
import warnings

import numpy as np

from . import efast, pictures
from .plan import (SUMMARY, default_times, fail, parse_times, read_definition, read_samples,
                   run_dir, runs_of)
from .runfiles import CLEARED, LIVING, OUTPUTS, Statistics, StatisticsError, statistics_path
from .seeds import (DEFAULT_EFFECTS, POWER, SEED_SHARE, Effect, answer, parse_effect,
                    seed_share)
from .stats import (ALPHA, CORRECTIONS, adjust, p_cutoff, prcc, prcc_interval, prcc_threshold,
                    significant, wilson)

OUTCOMES = ("containment", "dissemination", "clearance")


def classify(row, past_clearance=False):
    """The outcome of one run: clearance when it stopped on clearance or its
    first outcome test says so, or (a run that went on past clearance) when
    it ended without bacteria; else the first outcome test's verdict, with
    the uncertain labels counted as their certain kind."""
    label = row["Outcome (1)"].rstrip("?")
    if row["stop reason"] == CLEARED or label == "Clearance":
        return "clearance"
    if past_clearance and numeric(row["Ext. Mtb."]) == 0 and numeric(row["Int. Mtb."]) == 0:
        return "clearance"
    if label == "Dissemination":
        return "dissemination"
    if label == "Containment":
        return "containment"
    return "undecided"


def is_at(item):
    """An --at item of the "set" column (DAY:GROUP.attribute=VALUE); --set
    items have no colon in their name."""
    return ":" in item.partition("=")[0]


def point_of(set_text):
    """The --set items of a summary row's "set" column as (name, value)."""
    point = []
    for item in filter(None, set_text.split(";")):
        if is_at(item):
            continue
        name, _, value = item.partition("=")
        point.append((name, value))
    return point


def set_key(set_text):
    return ";".join(f"{n}={v}" for n, v in point_of(set_text))


def numeric(value):
    try:
        return float(value)
    except ValueError:
        return math.inf


def fmt(x):
    return "nan" if math.isnan(x) else f"{x:.6g}"


def read_summary(out_dir):
    """The summary rows, one per run: a run repeated by hand, or one that
    finished just as the sweep was interrupted, appends the same row again.
    Keyed by (parameter file, --set items, seed)."""
    summary = os.path.join(out_dir, SUMMARY)
    if not os.path.isfile(summary):
        fail(f"Failed to open file '{summary}'.")
    with open(summary, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    if not rows:
        fail(f"'{summary}' holds no runs yet")
    runs = {}
    for row in rows:
        runs[(row["parameter file"], set_key(row["set"]), int(row["seed"]))] = row
    return list(rows[0].keys()), runs


def write_csv(path, header, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(header)
        writer.writerows(rows)


def collect(out_dir, times_text=None, programs=None, correction="fdr", effects=None,
            versus=None, draws=1000):
    """programs: a function giving the runfiles.Programs whose constants the
    sweep's statistics follow (asked only by the kinds that read them)."""
    definition = read_definition(out_dir)
    kind = definition["kind"] if definition else "grid"
    if kind != "replicates" and (effects or versus):
        fail("--effect and --versus: only for a replicates sweep (pilot runs)")
    if kind == "lhs":
        return collect_lhs(out_dir, definition, times_text, programs().constants, correction)
    if kind == "efast":
        return collect_efast(out_dir, definition, times_text, programs().constants,
                             correction)
    if kind == "replicates":
        return collect_replicates(out_dir, definition, programs().constants, times_text,
                                  effects, versus, draws)
    if times_text is not None:
        fail("--times: not for a grid sweep")
    return collect_grid(out_dir)


# ---------------------------------------------------------------------------
# Grid: the outcome map


def collect_grid(out_dir):
    columns, runs = read_summary(out_dir)
    names = []
    for (_, set_text, _) in runs:
        for name, _ in point_of(set_text):
            if name not in names:
                names.append(name)
    if not 1 <= len(names) <= 2:
        fail(f"'{os.path.join(out_dir, SUMMARY)}' varies {len(names)} parameters; "
             "a map needs one or two")

    def key(item):
        (_, set_text, seed), _ = item
        values = dict(point_of(set_text))
        return [numeric(values.get(n, "")) for n in names] + [seed]

    ordered = sorted(runs.items(), key=key)
    points = {}
    rows = []
    for (_, set_text, _), row in ordered:
        values = dict(point_of(set_text))
        point = tuple(values.get(n, "") for n in names)
        rows.append(list(point) + [row[c] for c in columns] + [classify(row)])
        points.setdefault(point, []).append(classify(row))
    write_csv(os.path.join(out_dir, "outcomes.csv"), names + columns + ["outcome"], rows)

    header = names + ["runs"]
    for outcome in OUTCOMES:
        header += [outcome, f"{outcome} low", f"{outcome} high"]
    map_rows = []
    for point, outcomes in points.items():
        n = len(outcomes)
        cells = list(point) + [n]
        for outcome in OUTCOMES:
            k = outcomes.count(outcome)
            low, high = wilson(k, n)
            cells += [fmt(k / n), fmt(low), fmt(high)]
        map_rows.append(cells)
    write_csv(os.path.join(out_dir, "outcome-map.csv"), header, map_rows)
    undecided = sum(o.count("undecided") for o in points.values())
    print(f"{len(runs)} runs at {len(points)} points -> outcomes.csv, outcome-map.csv"
          + (f" ({undecided} undecided: no outcome test verdict)" if undecided else ""),
          file=sys.stderr)
    png = os.path.join(out_dir, "outcome-map.png")
    pictures.outcome_map(png, names, points, OUTCOMES)
    print(f"-> {png}", file=sys.stderr)
    return 0


# ---------------------------------------------------------------------------
# The runs of a sweep with a definition


def finished_runs(out_dir, definition, report=True):
    """Each run of the sweep with its summary row (None while it has not
    finished), and the summary's columns; report: say how many are left
    out."""
    columns, rows = read_summary(out_dir)
    params = definition.get("params")
    by_run = {}
    for (file, set_text, seed), row in rows.items():
        # A sweep's runs all read its parameter file; rows of other files
        # (a run by hand into the same summary) are no runs of it.
        if params is None or file == params:
            by_run[(set_text, seed)] = row
    runs = runs_of(out_dir, definition)
    pairs = [(run, by_run.get(run.key)) for run in runs]
    missing = sum(1 for _, row in pairs if row is None)
    if missing == len(pairs):
        fail(f"'{os.path.join(out_dir, SUMMARY)}' holds none of the sweep's runs")
    if missing and report:
        print(f"{missing} of {len(pairs)} runs have not finished (no summary row); "
              "they are left out", file=sys.stderr)
    return columns, pairs


def run_values(out_dir, run, row, days, steps_per_day, carry=True):
    """The outputs of one finished run at the given days: an array of
    len(OUTPUTS) x len(days), NaN where the run has no value (see runfiles).
    carry: a run that stopped on clearance keeps its last row for the later
    days (a sweep of runs that went on past clearance has none to carry).
    None when its statistics file cannot be read."""
    path = statistics_path(run_dir(out_dir, run), run.seed)
    try:
        table = Statistics(path, steps_per_day)
        cleared = carry and row["stop reason"] == CLEARED
        return np.array([table.at_days(days, output.of(table), cleared) for output in OUTPUTS])
    except StatisticsError as e:
        print(f"{run.name}: {e}; the run is left out", file=sys.stderr)
        return None


def write_outcomes(out_dir, columns, pairs, names=(), past_clearance=False):
    """outcomes.csv: one row per finished run, in the order of the runs by
    point (or sample) and seed."""
    rows = []
    for run, row in sorted(pairs, key=lambda p: (p[0].index, p[0].seed)):
        if row is None:
            continue
        values = dict(run.sets)
        lead = ([run.index] if names else []) + [values[n] for n in names]
        rows.append(lead + [row[c] for c in columns] + [classify(row, past_clearance)])
    header = (["sample"] + list(names) if names else []) + columns + ["outcome"]
    write_csv(os.path.join(out_dir, "outcomes.csv"), header, rows)


# ---------------------------------------------------------------------------
# Latin hypercube: PRCC


@dataclasses.dataclass
class PrccRow:
    """One line of prcc.csv."""
    output: str
    day: int
    parameter: str
    n: int  # samples with a value that day
    prcc: float
    low: float  # the 95 % interval (Fisher's z)
    high: float
    p: float
    p_adjusted: float
    significant: bool


def prcc_table(parameters, means, days, correction="fdr"):
    """prcc.csv's rows from the sample values (N x k) and the per-sample
    means (outputs x N x days, NaN for a sample without a value): a sample
    without a value at a day is left out of that day's coefficient. The
    p-values are adjusted by the correction (stats.CORRECTIONS) over the
    whole table, or within each output and day."""
    names, values = parameters
    k = len(names)
    table = []
    for o, output in enumerate(OUTPUTS):
        for t, day in enumerate(days):
            y = means[o, :, t]
            present = ~np.isnan(y)
            n = int(np.count_nonzero(present))
            r, p = prcc(values[present], y[present])
            for j, name in enumerate(names):
                low, high = prcc_interval(r[j], n, k)
                table.append(PrccRow(output.name, day, name, n, r[j], low, high, p[j],
                                     math.nan, False))
    adjusted = adjust([row.p for row in table], correction,
                      [(row.output, row.day) for row in table])
    for row, a, s in zip(table, adjusted, significant(adjusted)):
        row.p_adjusted = float(a)
        row.significant = bool(s)
    return table


@dataclasses.dataclass
class Verdict:
    """What a table of tests could call significant: its correction, the
    number of tests, the number called significant, the p cutoff as it fell
    (NaN when none passed: then the least cutoff the correction can have)
    and the |PRCC| it takes at N samples."""
    correction: str
    tests: int
    chosen: int
    cutoff: float
    least_cutoff: float
    n: int
    k: int

    @property
    def threshold(self):
        """The smallest |PRCC| called significant in this table (at the
        cutoff as it fell, else at the least cutoff)."""
        cutoff = self.least_cutoff if math.isnan(self.cutoff) else self.cutoff
        return prcc_threshold(self.n, self.k, cutoff)

    @property
    def any_threshold(self):
        """The smallest |PRCC| any correction could call significant at N
        samples: p < 0.05 uncorrected."""
        return prcc_threshold(self.n, self.k, ALPHA)

    def short(self):
        names = {"fdr": f"Benjamini-Hochberg FDR q = {ALPHA:g} over {self.tests} tests",
                 "bonferroni": f"Bonferroni over {self.tests} tests",
                 "bonferroni-each": f"Bonferroni within each output and day ({self.k} tests)"}
        return names[self.correction]

    def cutoff_text(self):
        if math.isnan(self.cutoff):
            return (f"none significant; p < {self.least_cutoff:.3g} would need "
                    f"|PRCC| > {self.threshold:.2f}")
        return f"p <= {self.cutoff:.3g}, |PRCC| >= {self.threshold:.2f}"

    def note(self):
        """The line every picture carries."""
        return (f"N = {self.n} samples, {self.k} parameters; significant: {self.short()} "
                f"({self.cutoff_text()})")


def verdict_of(table, correction, k):
    """The Verdict of a PRCC table."""
    p = np.array([row.p for row in table])
    adjusted = np.array([row.p_adjusted for row in table])
    tests = int(np.count_nonzero(~np.isnan(p)))
    if correction == "bonferroni":
        least = ALPHA / max(tests, 1)
    elif correction == "bonferroni-each":
        least = ALPHA / k
    else:
        # Benjamini-Hochberg's cutoff lies between q / m (one test passes)
        # and q (all pass).
        least = ALPHA / max(tests, 1)
    n = max((row.n for row in table), default=0)
    return Verdict(correction, tests, int(np.count_nonzero(significant(adjusted))),
                   p_cutoff(p, adjusted), least, n, k)


def analysis_days(definition, times_text, steps_per_day):
    """The days of --times (default: every 10 days and the last), each one
    that the sweep's statistics interval gives a row."""
    days = definition["days"]
    times = parse_times(times_text, days) if times_text else default_times(days)
    interval = definition.get("csv_interval", steps_per_day)
    for day in times:
        if (day * steps_per_day) % interval:
            fail(f"--times: day {day} has no statistics row (a row every {interval} steps)")
    return times


def collect_lhs(out_dir, definition, times_text, constants, correction="fdr"):
    spd = constants.steps_per_day
    times = analysis_days(definition, times_text, spd)
    names, samples = read_samples(out_dir)
    values = np.array([[float(v) for v in s] for s in samples])
    columns, pairs = finished_runs(out_dir, definition)
    write_outcomes(out_dir, columns, pairs, names, definition.get("past_clearance", False))

    n = len(samples)
    seeds = definition["seeds"]
    per_run = sample_values(out_dir, definition, pairs, n, times, spd)
    means = sample_means(per_run)

    table = prcc_table((names, values), means, times, correction)
    write_csv(os.path.join(out_dir, "prcc.csv"),
              ["output", "day", "parameter", "n", "prcc", "ci_low", "ci_high", "p_value",
               "p_adjusted", "significant"],
              [(r.output, r.day, r.parameter, r.n, fmt(r.prcc), fmt(r.low), fmt(r.high),
                fmt(r.p), fmt(r.p_adjusted), "true" if r.significant else "false")
               for r in table])
    verdict = verdict_of(table, correction, len(names))
    finished = sum(1 for _, row in pairs if row is not None)
    print(f"{finished} runs of {n} samples x {len(seeds)} seeds -> outcomes.csv, prcc.csv "
          f"(days {', '.join(map(str, times))})", file=sys.stderr)
    print(f"Correction: {CORRECTIONS[correction]}: {verdict.chosen} of {verdict.tests} "
          f"tests significant ({verdict.cutoff_text()})")
    if math.isnan(verdict.any_threshold):
        print(f"{n} samples for {len(names)} parameters: every PRCC is undefined "
              f"(at least {len(names) + 2} samples needed)")
    else:
        print(f"At N = {verdict.n} samples and {len(names)} parameters no |PRCC| below "
              f"{verdict.any_threshold:.2f} can be significant (p < {ALPHA:g} before any "
              "correction); a PRCC not significant is no evidence of no effect")
    note = verdict.note()
    written = [pictures.prcc_over_time(os.path.join(out_dir, "prcc-over-time.png"), table,
                                       OUTPUTS, names, times, note)]
    last = times[-1]
    for o, output in enumerate(OUTPUTS):
        rows = [r for r in table if r.output == output.name and r.day == last]
        png = os.path.join(out_dir, f"prcc-{output.name}-day{last}.png")
        written.append(pictures.prcc_bars(png, output, last, rows, note))
        png = os.path.join(out_dir, f"rank-scatter-{output.name}-day{last}.png")
        written.append(pictures.rank_scatter(png, output, last, names, values,
                                             means[o, :, -1], rows))
    print("-> " + ", ".join(os.path.basename(p) for p in written), file=sys.stderr)
    replicate_share(out_dir, per_run, times)
    return 0


def sample_values(out_dir, definition, pairs, samples, times, steps_per_day):
    """The outputs of every finished run of a sweep of samples (an LHS or
    the search curves of eFAST) at the days: outputs x samples x seeds x
    days, NaN where a run has no value."""
    seeds = definition["seeds"]
    carry = not definition.get("past_clearance", False)
    per_run = np.full((len(OUTPUTS), samples, len(seeds), len(times)), np.nan)
    column = {seed: i for i, seed in enumerate(seeds)}
    for run, row in pairs:
        if row is None:
            continue
        result = run_values(out_dir, run, row, times, steps_per_day, carry)
        if result is not None:
            per_run[:, run.index - 1, column[run.seed], :] = result
    return per_run


def sample_means(per_run):
    """Each sample's mean over its seeds with a value (NaN without any)."""
    counts = np.sum(~np.isnan(per_run), axis=2)
    sums = np.nansum(per_run, axis=2)
    with np.errstate(invalid="ignore", divide="ignore"):
        return np.where(counts > 0, sums / np.maximum(counts, 1), np.nan)


# ---------------------------------------------------------------------------
# eFAST: first-order and total indices over time


@dataclasses.dataclass
class EfastRow:
    """One line of efast.csv: the indices over the resamples (mean and
    standard deviation) and their p-values against the dummy's."""
    output: str
    day: int
    parameter: str
    s1: float
    s1_sd: float
    st: float
    st_sd: float
    p_s1: float
    p_st: float
    p_s1_adjusted: float = math.nan
    p_st_adjusted: float = math.nan
    significant_s1: bool = False
    significant_st: bool = False


def efast_table(parameters, means, days, points, resamples, correction="fdr"):
    """efast.csv's rows from the per-sample means (outputs x samples x days;
    the samples in the order of plan.efast_samples) of the parameters (the
    dummy last). A curve with a missing point has no indices."""
    k = len(parameters)
    table = []
    for o, output in enumerate(OUTPUTS):
        for t, day in enumerate(days):
            y = means[o, :, t].reshape(resamples, k, points)
            s1, st = efast.indices(y, points)
            with warnings.catch_warnings():
                # A parameter whose every curve lacks a point: no mean.
                warnings.simplefilter("ignore", RuntimeWarning)
                m1, mt = np.nanmean(s1, axis=0), np.nanmean(st, axis=0)
                sd1 = np.nanstd(s1, axis=0, ddof=1) if resamples > 1 else np.full(k, np.nan)
                sdt = np.nanstd(st, axis=0, ddof=1) if resamples > 1 else np.full(k, np.nan)
            for i, name in enumerate(parameters):
                dummy = i == k - 1
                p1 = math.nan if dummy else efast.against_dummy(s1[:, i], s1[:, -1])
                pt = math.nan if dummy else efast.against_dummy(st[:, i], st[:, -1])
                table.append(EfastRow(output.name, day, name, float(m1[i]), float(sd1[i]),
                                      float(mt[i]), float(sdt[i]), p1, pt))
    p = [r.p_s1 for r in table] + [r.p_st for r in table]
    groups = [(r.output, r.day) for r in table] * 2
    adjusted = adjust(p, correction, groups)
    chosen = significant(adjusted)
    n = len(table)
    for j, row in enumerate(table):
        row.p_s1_adjusted, row.p_st_adjusted = float(adjusted[j]), float(adjusted[n + j])
        row.significant_s1, row.significant_st = bool(chosen[j]), bool(chosen[n + j])
    return table


def collect_efast(out_dir, definition, times_text, constants, correction="fdr"):
    spd = constants.steps_per_day
    times = analysis_days(definition, times_text, spd)
    names, samples = read_samples(out_dir)
    parameters = definition["parameters"]
    points, resamples = definition["points"], definition["resamples"]
    if parameters[:-1] != names or len(samples) != resamples * len(parameters) * points:
        fail(f"'{out_dir}': samples.csv does not hold the search curves sweep.json describes")
    columns, pairs = finished_runs(out_dir, definition)
    write_outcomes(out_dir, columns, pairs, names, definition.get("past_clearance", False))
    per_run = sample_values(out_dir, definition, pairs, len(samples), times, spd)
    means = sample_means(per_run)
    table = efast_table(parameters, means, times, points, resamples, correction)
    write_csv(os.path.join(out_dir, "efast.csv"),
              ["output", "day", "parameter", "s1", "s1_sd", "st", "st_sd", "p_s1", "p_st",
               "p_s1_adjusted", "p_st_adjusted", "significant_s1", "significant_st"],
              [(r.output, r.day, r.parameter, fmt(r.s1), fmt(r.s1_sd), fmt(r.st), fmt(r.st_sd),
                fmt(r.p_s1), fmt(r.p_st), fmt(r.p_s1_adjusted), fmt(r.p_st_adjusted),
                "true" if r.significant_s1 else "false", "true" if r.significant_st else "false")
               for r in table])
    curves = resamples * len(parameters)
    living = means[OUTPUTS.index(LIVING), :, -1].reshape(curves, points)
    incomplete = int(np.count_nonzero(np.any(np.isnan(living), axis=1)))
    finished = sum(1 for _, row in pairs if row is not None)
    print(f"{finished} runs of {curves} search curves ({resamples} resamples x "
          f"{len(parameters)} parameters with the dummy) x {points} points x "
          f"{len(definition['seeds'])} seed(s) -> outcomes.csv, efast.csv "
          f"(days {', '.join(map(str, times))})", file=sys.stderr)
    if incomplete:
        print(f"{incomplete} of {curves} curves lack a point at day {times[-1]}: no indices "
              "from them", file=sys.stderr)
    tests = int(np.count_nonzero(~np.isnan([r.p_s1 for r in table] + [r.p_st for r in table])))
    chosen = sum(r.significant_s1 for r in table) + sum(r.significant_st for r in table)
    if tests:
        print(f"Against the dummy (Welch's t test over {resamples} resamples, one-sided): "
              f"{chosen} of {tests} indices significant; correction: {CORRECTIONS[correction]}")
    elif resamples < 2:
        print("No comparison with the dummy: it needs at least 2 resamples")
    else:
        print("No comparison with the dummy: no parameter has indices in 2 resamples")
    last = times[-1]
    print(f"Day {last}: the dummy's indices (S1, ST), the floor of the design, and the "
          "parameters significantly above it in either index:")
    for output in OUTPUTS:
        row = next(r for r in table if r.output == output.name and r.day == last
                   and r.parameter == efast.DUMMY)
        above = [r.parameter for r in table if r.output == output.name and r.day == last
                 and (r.significant_s1 or r.significant_st)]
        if math.isnan(row.s1):
            print(f"  {output.name}: undefined (the output does not vary along the curves)")
            continue
        print(f"  {output.name}: dummy {row.s1:.3f}, {row.st:.3f}; above it: "
              + (", ".join(above) if above else "none"))
    seeds = len(definition["seeds"])
    note = (f"{points} points per curve, {resamples} resample{'s' if resamples > 1 else ''}, "
            f"{seeds} seed{'s' if seeds > 1 else ''} per point; significant: above the dummy "
            f"by Welch's t test, {CORRECTIONS[correction]}")
    png = pictures.efast_over_time(os.path.join(out_dir, "efast-over-time.png"), table,
                                   OUTPUTS, parameters, times, note)
    print(f"-> {os.path.basename(png)}", file=sys.stderr)
    replicate_share(out_dir, per_run, times)
    return 0


# ---------------------------------------------------------------------------
# How many seeds: the seeds' share of a sweep of samples, and the seeds per
# arm of an experiment (see seeds)


def replicate_share(out_dir, per_run, times):
    """replicates.csv of a sweep of samples with several seeds each: per
    output and day the variance between samples and within them (seeds),
    their intraclass correlation, the seed share of a sample's mean and the
    seeds that bring it below 10 %. per_run: outputs x samples x seeds x
    days."""
    if per_run.shape[2] < 2:
        print("One seed per sample: the seeds' share of the variance needs at least 2 "
              "(--replicates)", file=sys.stderr)
        return None
    rows = []
    shares = {}
    for o, output in enumerate(OUTPUTS):
        for t, day in enumerate(times):
            share = seed_share(per_run[o, :, :, t])
            shares[(output.name, day)] = share
            rows.append((output.name, day, share.samples, fmt(share.seeds), fmt(share.between),
                         fmt(share.within), fmt(share.icc), fmt(share.seed_share),
                         share.needed_text))
    path = os.path.join(out_dir, "replicates.csv")
    write_csv(path, ["output", "day", "samples", "seeds", "var_between", "var_within", "icc",
                     "seed_share", "seeds_needed"], rows)
    last = times[-1]
    seeds = per_run.shape[2]
    print(f"Seeds within samples at day {last} (intraclass correlation; the seeds' share of a "
          f"sample's mean over {seeds} seeds; seeds for a share below "
          f"{SEED_SHARE * 100:.0f} %):")
    for output in OUTPUTS:
        share = shares[(output.name, last)]
        if math.isnan(share.icc):
            print(f"  {output.name}: undefined (no variation)")
            continue
        needed = ("no number of seeds" if math.isinf(share.needed) else
                  f"{share.needed_text} seed{'s' if share.needed > 1 else ''}")
        print(f"  {output.name}: ICC {share.icc:.2f}, seed share {share.seed_share * 100:.0f} %, "
              f"{needed}")
    print("-> replicates.csv", file=sys.stderr)
    return path


def arm_values(directory, definition, pairs, times, steps_per_day):
    """The outputs of the finished runs of an arm (a replicates sweep) at
    the days: outputs x runs x days, and the seeds of the runs; a run
    without a value on a day is NaN there."""
    carry = not definition.get("past_clearance", False)
    values, seeds = [], []
    for run, row in pairs:
        if row is None:
            continue
        result = run_values(directory, run, row, times, steps_per_day, carry)
        if result is not None:
            values.append(result)
            seeds.append(run.seed)
    if not values:
        return np.full((len(OUTPUTS), 0, len(times)), np.nan), seeds
    return np.stack(values, axis=1), seeds


def collect_replicates(out_dir, definition, constants, times_text=None, effects=None,
                       versus=None, draws=1000):
    """replicates.csv and replicates.txt of a replicates sweep (pilot runs):
    per output, day and effect the seeds per arm that find the effect with
    80 % power (see seeds). versus: a second pilot arm, whose difference
    from this one is the effect."""
    if draws < 10:
        fail("--draws must be at least 10")
    days = definition["days"]
    times = parse_times(times_text, days) if times_text else [days]
    columns, pairs = finished_runs(out_dir, definition)
    write_outcomes(out_dir, columns, pairs, (), definition.get("past_clearance", False))
    spd = constants.steps_per_day
    values, _ = arm_values(out_dir, definition, pairs, times, spd)
    other = None
    if versus is not None:
        second = read_definition(versus)
        if second is None:
            fail(f"--versus: '{versus}' holds no sweep.json: not a sweep directory")
        other, _ = arm_values(versus, second, finished_runs(versus, second)[1], times, spd)
        effects = [Effect("arms")]
    else:
        effects = [parse_effect(e) for e in (effects or DEFAULT_EFFECTS)]
    rows = []
    answers = []
    for o, output in enumerate(OUTPUTS):
        for t, day in enumerate(times):
            x = values[o, :, t]
            x = x[~np.isnan(x)]
            y = None
            if other is not None:
                y = other[o, :, t]
                y = y[~np.isnan(y)]
            for effect in effects:
                if len(x) < 2 or (y is not None and len(y) < 2):
                    fail(f"day {day}: fewer than 2 runs with a value; a pilot needs more")
                a = answer(output.name, day, x, effect, y, draws)
                answers.append(a)
                rows.append((output.name, day, effect.text, len(x), fmt(a.a), fmt(a.ratio),
                             a.needed_text, fmt(a.power)))
    write_csv(os.path.join(out_dir, "replicates.csv"),
              ["output", "day", "effect", "pilot_runs", "a", "median_ratio", "seeds_per_arm",
               "power"], rows)
    last = times[-1]
    what = (f"the difference between '{out_dir}' and '{versus}'" if versus else
            "the effect " + ", ".join(e.text for e in effects))
    lines = [f"Seeds per arm to find {what} at day {last} with {POWER * 100:.0f} % power "
             f"(two-sided Mann-Whitney U test at {ALPHA:g}; {draws} resampled experiments of "
             f"the {values.shape[1]} pilot runs per estimate):"]
    for output in OUTPUTS:
        parts = []
        for a in answers:
            if a.output != output.name or a.day != last:
                continue
            if math.isnan(a.needed):
                parts.append(f"{a.effect}: undefined (the pilot runs do not vary)")
            else:
                parts.append(f"{a.effect}: {a.needed_text} (A {a.a:.2f})")
        lines.append(f"  {output.name}: " + "; ".join(parts))
    text = "\n".join(lines)
    with open(os.path.join(out_dir, "replicates.txt"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print(f"{values.shape[1]} runs -> outcomes.csv, replicates.csv, replicates.txt",
          file=sys.stderr)
    print(text)
    return 0
