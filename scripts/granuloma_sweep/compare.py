"""granuloma-sweep compare DIR1 DIR2 ... --out PREFIX: the arms of an
experiment against the first one (the control), each arm a sweep (usually
a replicates sweep) of the same seeds, e.g. one parameter file with and
without an --at change.

The intervention day: --from DAY, else the earliest --at day of the arms
(0, the whole run, when no arm has one). Runs are judged on what happened
after it (runfiles.judge since that day): reactivated when the living load
grew from the 30 days after it to the last 30 (the model's one-sided Welch
test at 0.05), a row after it says meningitis, or the final state holds
bacteria at the tissue's edge.

PREFIX.csv               per arm and run its judgement
PREFIX-reactivation.csv  per arm the runs that reactivated, their share with
                         its 95 % Wilson interval, and Fisher's exact test
                         against the first arm
PREFIX-stats.csv         per arm, output (runfiles.COMPARED: those of collect
                         and microglia) and day (--times
                         and the last day): against the first arm, paired by
                         seed when the arms share their seeds (the median of
                         the per-seed differences, its bootstrap 95 % interval,
                         the Wilcoxon signed-rank test), else unpaired (the
                         difference of the medians, Mann-Whitney U), the
                         Vargha-Delaney A, and the p-value adjusted for the
                         many tests of the table (stats.CORRECTIONS)
PREFIX.png               the living load per arm (median and interquartile
                         band, the intervention day marked) and, below, each
                         arm's difference from the first with its interval
"""

import csv
import math
import os
import sys
import warnings

import numpy as np

from . import pictures
from .collect import finished_runs
from .plan import default_times, fail, parse_times, read_definition, run_dir
from .runfiles import (CLEARED, COMPARED, LIVING, Statistics, StatisticsError, judge,
                       statistics_path)
from .stats import (CORRECTIONS, adjust, fisher_exact, paired_difference, significant,
                    unpaired_difference, wilson)


def yes_no(value):
    return "-" if value is None else ("yes" if value else "no")


def number(x):
    return "-" if x is None or math.isnan(x) else f"{x:.6g}"


def arm_runs(directory):
    """The finished runs of one arm: (run, summary row)."""
    definition = read_definition(directory)
    if definition is None:
        fail(f"'{directory}' holds no sweep.json: not a sweep directory")
    _, pairs = finished_runs(directory, definition)
    return definition, [(run, row) for run, row in pairs if row is not None]


def intervention_day(definitions):
    """The earliest --at day of the arms, or None."""
    days = [float(at.partition(":")[0]) for d in definitions for at in d.get("at", [])]
    if not days:
        return None
    day = min(days)
    return int(day) if day == int(day) else day


class Arm:
    """One arm: its label, definition, and per finished run its seed, its
    outputs on every day (outputs x days, NaN where it has no row) and its
    judgement."""

    def __init__(self, label, directory, definition):
        self.label = label
        self.directory = directory
        self.definition = definition
        self.seeds = []
        self.values = []
        self.judgements = []
        self.rows = []  # PREFIX.csv's rows

    def add(self, seed, values, judgement):
        self.seeds.append(seed)
        self.values.append(values)
        self.judgements.append(judgement)

    def finish(self):
        self.values = np.array(self.values)

    @property
    def reactivated(self):
        return sum(1 for j in self.judgements if j.reactivated)

    def at(self, output, day_index, seeds=None):
        """The values of an output on a day (index), of the given seeds in
        that order (all runs when None), NaN left out only without seeds."""
        column = self.values[:, output, day_index]
        if seeds is None:
            return column[~np.isnan(column)]
        where = {s: i for i, s in enumerate(self.seeds)}
        return np.array([column[where[s]] for s in seeds])


def read_arm(directory, label, programs, since, days):
    definition, runs = arm_runs(directory)
    arm = Arm(label, directory, definition)
    steps_per_day = programs.constants.steps_per_day
    carry = not definition.get("past_clearance", False)
    for run, row in runs:
        where = run_dir(directory, run)
        try:
            table = Statistics(statistics_path(where, run.seed), steps_per_day)
            verdict = judge(where, run.seed, programs, definition["params"], run.sets,
                            definition.get("at", []), table, since=since or 0)
        except StatisticsError as e:
            print(f"{label} {run.name}: {e}; the run is left out", file=sys.stderr)
            continue
        cleared = carry and row["stop reason"] == CLEARED
        values = np.array([table.at_days(days, output.of(table), cleared) for output in COMPARED])
        arm.add(run.seed, values, verdict)
        arm.rows.append([label, run.name, run.seed, row["stop reason"],
                         number(verdict.final_day), number(verdict.load_before),
                         number(verdict.load_end), number(verdict.p), yes_no(verdict.growing),
                         yes_no(verdict.meningitis), yes_no(verdict.edge),
                         yes_no(verdict.reactivated)])
    if not arm.seeds:
        fail(f"'{directory}': no finished run with a statistics file")
    arm.finish()
    return arm


def paired(first, arm):
    """Whether two arms pair seed by seed: the same seeds, each once (a
    grid's point holds a seed once, the grid many times)."""
    return (sorted(first.seeds) == sorted(arm.seeds)
            and len(set(first.seeds)) == len(first.seeds))


def differences(first, arm, output, day_index, draws):
    """The arm against the first arm on an output and day: paired by seed
    when both arms hold the same seeds (seeds without a value in either
    left out), else unpaired."""
    if paired(first, arm):
        seeds = sorted(first.seeds)
        x = first.at(output, day_index, seeds)
        y = arm.at(output, day_index, seeds)
        keep = ~np.isnan(x) & ~np.isnan(y)
        return paired_difference(x[keep], y[keep], draws)
    return unpaired_difference(first.at(output, day_index), arm.at(output, day_index), draws)


def daily_living_differences(first, arm, draws):
    """Per day the living load's difference of the arm from the first and
    its bootstrap 95 % interval (paired or not, as differences())."""
    days = first.values.shape[2]
    out = np.full((3, days), np.nan)
    o = COMPARED.index(LIVING)
    for t in range(days):
        d = differences(first, arm, o, t, draws)
        out[:, t] = (d.median_difference, d.low, d.high)
    return out


def compare(dirs, labels, prefix, programs, times_text=None, since=None, correction="fdr",
            draws=2000):
    """programs: the runfiles.Programs of the arms' runs (constants, states)."""
    if labels and len(labels) != len(dirs):
        fail(f"--label: {len(labels)} label(s) for {len(dirs)} sweep(s)")
    labels = labels or [os.path.basename(os.path.normpath(d)) for d in dirs]
    if len(set(labels)) != len(labels):
        fail("compare: two arms have the same label; give --label")
    if draws < 100:
        fail("--draws must be at least 100")
    definitions = []
    for directory in dirs:
        definition = read_definition(directory)
        if definition is None:
            fail(f"'{directory}' holds no sweep.json: not a sweep directory")
        definitions.append(definition)
    last = min(d["days"] for d in definitions)
    times = parse_times(times_text, last) if times_text else default_times(last)
    if since is None:
        since = intervention_day(definitions)
        if since is None:
            print("No arm has an --at change: reactivation is judged over the whole run "
                  "(--from DAY to judge from a day on)", file=sys.stderr)
    elif not 0 <= since < last:
        fail(f"--from: day {since} lies outside the arms' days 0 to {last - 1}")
    parent = os.path.dirname(os.path.abspath(prefix))
    os.makedirs(parent, exist_ok=True)

    days = np.arange(1, last + 1)
    arms = [read_arm(d, label, programs, since, days) for d, label in zip(dirs, labels)]
    first = arms[0]
    for arm in arms[1:]:
        if not paired(first, arm):
            print(f"{arm.label}: its runs' seeds differ from {first.label}'s; compared as "
                  "sets (Mann-Whitney U), not seed by seed", file=sys.stderr)

    with open(prefix + ".csv", "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["arm", "run", "seed", "stop reason", "final day",
                         "load on day from", "load end", "p", "growing", "meningitis", "edge",
                         "reactivated"])
        for arm in arms:
            writer.writerows(arm.rows)

    # Reactivation per arm, against the first.
    reactivation = []
    lines = []
    from_text = "the whole run" if not since else f"day {since} on"
    for arm in arms:
        k, n = arm.reactivated, len(arm.seeds)
        low, high = wilson(k, n)
        p = math.nan if arm is first else fisher_exact(k, n, first.reactivated,
                                                       len(first.seeds))
        reactivation.append([arm.label, n, k, number(k / n), number(low), number(high),
                             number(p)])
        text = (f"{arm.label}: {k} of {n} reactivate from {from_text} "
                f"({k / n * 100:.0f} %, 95 % Wilson interval {low * 100:.0f}-{high * 100:.0f} %)")
        if arm is not first:
            text += f"; Fisher's exact test against {first.label}: p = {p:.3g}"
        lines.append(text)
    with open(prefix + "-reactivation.csv", "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["arm", "runs", "reactivated", "fraction", "wilson_low", "wilson_high",
                         "fisher_p"])
        writer.writerows(reactivation)

    # Every output at every day of interest, each arm against the first.
    table = []
    for arm in arms[1:]:
        for o, output in enumerate(COMPARED):
            for day in times:
                d = differences(first, arm, o, day - 1, draws)
                table.append((arm.label, output.name, day, d))
    adjusted = adjust([d.p for *_, d in table], correction,
                      [(o, day) for _, o, day, _ in table])
    chosen = significant(adjusted)
    with open(prefix + "-stats.csv", "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["arm", "versus", "output", "day", "paired", "n", "median_first",
                         "median_arm", "median_difference", "ci_low", "ci_high", "test",
                         "p_value", "p_adjusted", "significant", "a"])
        for (label, output, day, d), a, s in zip(table, adjusted, chosen):
            writer.writerow([label, first.label, output, day, "yes" if d.paired else "no", d.n,
                             number(d.median_first), number(d.median_arm),
                             number(d.median_difference), number(d.low), number(d.high),
                             d.test, number(d.p), number(a), "true" if s else "false",
                             number(d.a)])
    tests = int(np.count_nonzero(~np.isnan([d.p for *_, d in table])))
    if len(arms) > 1:
        lines.append(f"At day {last} against {first.label} (median difference with its "
                     f"bootstrap 95 % interval; significant: {CORRECTIONS[correction]}, "
                     f"{tests} tests):")
    for (label, output, day, d), a, s in zip(table, adjusted, chosen):
        if day != last:
            continue
        lines.append(f"  {label} {output}: {number(d.median_difference)} "
                     f"[{number(d.low)}, {number(d.high)}], {d.test} p = {number(d.p)}, "
                     f"adjusted {number(a)}{' *' if s else ''}, A = {number(d.a)}")

    living = COMPARED.index(LIVING)
    with warnings.catch_warnings():
        # Days on which no run has a value stay empty in the picture.
        warnings.simplefilter("ignore", RuntimeWarning)
        bands = [(arm.label, days, np.nanmedian(arm.values[:, living, :], axis=0),
                  np.nanpercentile(arm.values[:, living, :], 25, axis=0),
                  np.nanpercentile(arm.values[:, living, :], 75, axis=0)) for arm in arms]
        diffs = [(arm.label, daily_living_differences(first, arm, min(draws, 1000)))
                 for arm in arms[1:]]
    counts = sorted({len(arm.seeds) for arm in arms})
    per_arm = str(counts[0]) if len(counts) == 1 else f"{counts[0]}-{counts[-1]}"
    pictures.compare(prefix + ".png", bands, diffs, since,
                     f"Living bacteria: median and interquartile band of {per_arm} runs per arm",
                     first.label, all(paired(first, arm) for arm in arms))
    for line in lines:
        print(line)
    print(f"-> {prefix}.csv, {prefix}-reactivation.csv, {prefix}-stats.csv, {prefix}.png",
          file=sys.stderr)
    return 0
