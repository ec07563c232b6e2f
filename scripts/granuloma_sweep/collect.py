"""granuloma-sweep collect DIR: the results of a sweep, by its kind.

Every sweep: outcomes.csv, one row per finished run (its summary row, what
it varied, and its outcome class). Then

  grid        outcome-map.csv and outcome-map.png: per point the fractions
              of containment, dissemination and clearance with 95 % Wilson
              intervals (also for a summary table without sweep.json)
  lhs         prcc.csv, prcc-over-time.png, prcc-<output>-day<d>.png: the
              PRCC of every parameter for every output (runfiles.OUTPUTS) at
              the days of interest, computed over the samples from each
              sample's mean over its finished replicates (see runfiles for
              the value of a run after it stopped)
  replicates  replicates.csv and replicates.txt: how many seeds a point
              needs, from the Vargha-Delaney A of disjoint sets of seeds

A run is finished when its summary row is in DIR/summary.csv; the row is
matched to the run by its "set" column (the --set items; the --at items
after them are the same in every run) and its seed.
"""

import csv
import math
import os
import sys

import numpy as np

from . import pictures
from .plan import (SUMMARY, default_times, fail, parse_times, read_definition, read_samples,
                   run_dir, runs_of)
from .runfiles import CLEARED, OUTPUTS, Statistics, StatisticsError, statistics_path
from .stats import prcc, vargha_delaney, wilson

OUTCOMES = ("containment", "dissemination", "clearance")
# Vargha and Delaney's bound of a small effect: |A - 0.5| of 0.06 or more.
A_BOUND = 0.06
REPLICATE_SIZES = (1, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000)


def classify(row):
    """The outcome of one run: clearance when it stopped on clearance or its
    first outcome test says so; else the first outcome test's verdict, with
    the uncertain labels counted as their certain kind."""
    label = row["Outcome (1)"].rstrip("?")
    if row["stop reason"] == CLEARED or label == "Clearance":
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


def collect(out_dir, times_text=None, draws=20, programs=None):
    """programs: a function giving the runfiles.Programs whose constants the
    sweep's statistics follow (asked only by the kinds that read them)."""
    definition = read_definition(out_dir)
    kind = definition["kind"] if definition else "grid"
    if kind == "lhs":
        return collect_lhs(out_dir, definition, times_text, programs().constants)
    if times_text is not None:
        fail("--times: only for a Latin hypercube sweep")
    if kind == "replicates":
        return collect_replicates(out_dir, definition, draws, programs().constants)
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


def run_values(out_dir, run, row, days, steps_per_day):
    """The outputs of one finished run at the given days: an array of
    len(OUTPUTS) x len(days), NaN where the run has no value (see runfiles).
    None when its statistics file cannot be read."""
    path = statistics_path(run_dir(out_dir, run), run.seed)
    try:
        table = Statistics(path, steps_per_day)
        cleared = row["stop reason"] == CLEARED
        return np.array([table.at_days(days, output.of(table), cleared) for output in OUTPUTS])
    except StatisticsError as e:
        print(f"{run.name}: {e}; the run is left out", file=sys.stderr)
        return None


def write_outcomes(out_dir, columns, pairs, names=()):
    """outcomes.csv: one row per finished run, in the order of the runs by
    point (or sample) and seed."""
    rows = []
    for run, row in sorted(pairs, key=lambda p: (p[0].index, p[0].seed)):
        if row is None:
            continue
        values = dict(run.sets)
        lead = ([run.index] if names else []) + [values[n] for n in names]
        rows.append(lead + [row[c] for c in columns] + [classify(row)])
    header = (["sample"] + list(names) if names else []) + columns + ["outcome"]
    write_csv(os.path.join(out_dir, "outcomes.csv"), header, rows)


# ---------------------------------------------------------------------------
# Latin hypercube: PRCC


def prcc_table(parameters, means, days):
    """prcc.csv's rows from the sample values (N x k) and the per-sample
    means (outputs x N x days, NaN for a sample without a value): a sample
    without a value at a day is left out of that day's coefficient."""
    names, values = parameters
    alpha = 0.05 / len(names)
    table = []
    for o, output in enumerate(OUTPUTS):
        for t, day in enumerate(days):
            y = means[o, :, t]
            present = ~np.isnan(y)
            r, p = prcc(values[present], y[present])
            for j, name in enumerate(names):
                significant = bool(not math.isnan(p[j]) and p[j] < alpha)
                table.append((output.name, day, name, r[j], p[j], significant))
    return table


def collect_lhs(out_dir, definition, times_text, constants):
    days = definition["days"]
    times = parse_times(times_text, days) if times_text else default_times(days)
    spd = constants.steps_per_day
    interval = definition.get("csv_interval", spd)
    for day in times:
        if (day * spd) % interval:
            fail(f"--times: day {day} has no statistics row (a row every {interval} steps)")
    names, samples = read_samples(out_dir)
    values = np.array([[float(v) for v in s] for s in samples])
    columns, pairs = finished_runs(out_dir, definition)
    write_outcomes(out_dir, columns, pairs, names)

    n = len(samples)
    seeds = definition["seeds"]
    per_run = np.full((len(OUTPUTS), n, len(seeds), len(times)), np.nan)
    column = {seed: i for i, seed in enumerate(seeds)}
    for run, row in pairs:
        if row is None:
            continue
        result = run_values(out_dir, run, row, times, spd)
        if result is not None:
            per_run[:, run.index - 1, column[run.seed], :] = result
    counts = np.sum(~np.isnan(per_run), axis=2)
    sums = np.nansum(per_run, axis=2)
    with np.errstate(invalid="ignore", divide="ignore"):
        means = np.where(counts > 0, sums / np.maximum(counts, 1), np.nan)

    table = prcc_table((names, values), means, times)
    write_csv(os.path.join(out_dir, "prcc.csv"),
              ["output", "day", "parameter", "prcc", "p_value", "significant"],
              [(o, d, p, fmt(r), fmt(pv), "true" if s else "false")
               for o, d, p, r, pv, s in table])
    finished = sum(1 for _, row in pairs if row is not None)
    print(f"{finished} runs of {n} samples x {len(seeds)} seeds -> outcomes.csv, prcc.csv "
          f"(days {', '.join(map(str, times))}; significant: p < 0.05/{len(names)})",
          file=sys.stderr)
    if n < len(names) + 2:
        print(f"{n} samples for {len(names)} parameters: every PRCC is undefined "
              f"(at least {len(names) + 2} samples needed)", file=sys.stderr)
    written = [pictures.prcc_over_time(os.path.join(out_dir, "prcc-over-time.png"), table,
                                       OUTPUTS, names, times)]
    last = times[-1]
    for output in OUTPUTS:
        rows = [r for r in table if r[0] == output.name and r[1] == last]
        png = os.path.join(out_dir, f"prcc-{output.name}-day{last}.png")
        written.append(pictures.prcc_bars(png, output, last, rows))
    print("-> " + ", ".join(os.path.basename(p) for p in written), file=sys.stderr)
    return 0


# ---------------------------------------------------------------------------
# Replicates: how many seeds are enough


def replicate_sizes(count):
    """The subset sizes to test: 1, 5, 10, 20, 50, ... up to count // 2
    (two disjoint subsets must fit), and count // 2 itself."""
    half = count // 2
    sizes = [s for s in REPLICATE_SIZES if s <= half]
    if half >= 1 and (not sizes or sizes[-1] != half):
        sizes.append(half)
    return sizes


def a_max_table(finals, draws, seed=1):
    """For every size and output, a_max = 0.5 + the largest |A - 0.5| over
    draws random pairs of disjoint seed subsets of that size (the same pairs
    for every output). finals: outputs x runs. Returns rows (output name,
    size, a_max, within)."""
    count = finals.shape[1]
    rng = np.random.default_rng(seed)
    table = []
    deviations = {}
    for size in replicate_sizes(count):
        worst = np.zeros(finals.shape[0])
        for _ in range(draws):
            order = rng.permutation(count)
            x, y = order[:size], order[size:2 * size]
            for o in range(finals.shape[0]):
                a = vargha_delaney(finals[o, x], finals[o, y])
                worst[o] = max(worst[o], abs(a - 0.5))
        deviations[size] = worst
    for o, output in enumerate(OUTPUTS[:finals.shape[0]]):
        for size, worst in deviations.items():
            # A rounding remainder must not turn a deviation of exactly 0.06
            # (a small effect) into one below the bound.
            table.append((output.name, size, 0.5 + worst[o], worst[o] < A_BOUND - 1e-12))
    return table


def enough_replicates(table):
    """The smallest size from which on every output's A stays within the
    bound, or None."""
    sizes = sorted({size for _, size, _, _ in table})
    ok = {size: all(w for _, s, _, w in table if s == size) for size in sizes}
    answer = None
    for size in reversed(sizes):
        if not ok[size]:
            break
        answer = size
    return answer


def collect_replicates(out_dir, definition, draws, constants):
    if draws < 1:
        fail("--draws must be at least 1")
    days = definition["days"]
    columns, pairs = finished_runs(out_dir, definition)
    write_outcomes(out_dir, columns, pairs)
    finals = []
    for run, row in pairs:
        if row is None:
            continue
        result = run_values(out_dir, run, row, [days], constants.steps_per_day)
        if result is not None and not np.isnan(result).any():
            finals.append(result[:, 0])
    if len(finals) < 2:
        fail(f"{len(finals)} finished run(s) with a value at day {days}: "
             "comparing sets of seeds needs at least 2")
    finals = np.array(finals).T
    table = a_max_table(finals, draws)
    write_csv(os.path.join(out_dir, "replicates.csv"), ["output", "size", "a_max", "within"],
              [(o, s, fmt(a), "true" if w else "false") for o, s, a, w in table])
    count = finals.shape[1]
    answer = enough_replicates(table)
    if answer is None:
        text = (f"none: at day {days} some output's Vargha-Delaney A leaves "
                f"0.5 +- {A_BOUND} even with {count // 2} seeds; run more seeds")
    else:
        text = (f"{answer} replicates: from this size on the Vargha-Delaney A of two "
                f"disjoint sets of seeds stays within 0.5 +- {A_BOUND} for every output "
                f"at day {days} ({count} seeds, {draws} draws per size)")
    with open(os.path.join(out_dir, "replicates.txt"), "w", encoding="utf-8") as f:
        f.write(text + "\n")
    print(f"{count} runs -> outcomes.csv, replicates.csv, replicates.txt", file=sys.stderr)
    print(text)
    return 0
