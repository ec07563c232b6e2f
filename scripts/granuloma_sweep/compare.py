"""granuloma-sweep compare DIR1 DIR2 ... --out PREFIX: the arms of an
experiment side by side, each arm a sweep (usually a replicates sweep) of
the same seeds, e.g. one parameter file with and without an --at change.

PREFIX.png  the living load (living extracellular plus intracellular
            bacteria) per day: per arm the median of its runs and the band
            from their minimum to their maximum
PREFIX.csv  per arm and run whether it reactivated, judged as the scenario
            check judges dissemination (see runfiles): the living load
            growing over the last 30 days, meningitis, or bacteria at the
            edge of the final state
"""

import csv
import math
import os
import sys
import warnings

import numpy as np

from . import pictures
from .collect import finished_runs
from .plan import fail, read_definition, run_dir
from .runfiles import CLEARED, LIVING, Statistics, StatisticsError, judge, statistics_path


def yes_no(value):
    return "-" if value is None else ("yes" if value else "no")


def number(x):
    return "-" if math.isnan(x) else f"{x:.6g}"


def arm_runs(directory):
    """The finished runs of one arm: (run, summary row)."""
    definition = read_definition(directory)
    if definition is None:
        fail(f"'{directory}' holds no sweep.json: not a sweep directory")
    _, pairs = finished_runs(directory, definition)
    return definition, [(run, row) for run, row in pairs if row is not None]


def compare(dirs, labels, prefix, programs):
    """programs: the runfiles.Programs of the arms' runs (constants, states)."""
    if labels and len(labels) != len(dirs):
        fail(f"--label: {len(labels)} label(s) for {len(dirs)} sweep(s)")
    labels = labels or [os.path.basename(os.path.normpath(d)) for d in dirs]
    if len(set(labels)) != len(labels):
        fail("compare: two arms have the same label; give --label")
    parent = os.path.dirname(os.path.abspath(prefix))
    os.makedirs(parent, exist_ok=True)

    arms = []
    rows = []
    seed_sets = []
    summary_lines = []
    run_counts = []
    for directory, label in zip(dirs, labels):
        definition, runs = arm_runs(directory)
        days = np.arange(1, definition["days"] + 1)
        loads = []
        reactivated = 0
        steps_per_day = programs.constants.steps_per_day
        for run, row in runs:
            where = run_dir(directory, run)
            try:
                table = Statistics(statistics_path(where, run.seed), steps_per_day)
                verdict = judge(where, run.seed, programs, definition["params"], run.sets,
                                definition.get("at", []), table)
            except StatisticsError as e:
                print(f"{label} {run.name}: {e}; the run is left out", file=sys.stderr)
                continue
            loads.append(table.at_days(days, LIVING.of(table), row["stop reason"] == CLEARED))
            reactivated += verdict.reactivated
            rows.append([label, run.name, run.seed, row["stop reason"], number(verdict.final_day),
                         number(verdict.load_before), number(verdict.load_end),
                         number(verdict.p), yes_no(verdict.growing),
                         yes_no(verdict.meningitis), yes_no(verdict.edge),
                         yes_no(verdict.reactivated)])
        if not loads:
            fail(f"'{directory}': no finished run with a statistics file")
        loads = np.array(loads)
        with warnings.catch_warnings():
            # Days on which no run has a value stay empty in the picture.
            warnings.simplefilter("ignore", RuntimeWarning)
            arms.append((label, days, np.nanmedian(loads, axis=0),
                         np.nanmin(loads, axis=0), np.nanmax(loads, axis=0)))
        run_counts.append(len(loads))
        seed_sets.append(sorted(run.seed for run, _ in runs))
        summary_lines.append(f"{label}: {reactivated} of {len(loads)} reactivate")

    if any(s != seed_sets[0] for s in seed_sets):
        print("The arms hold different seeds; runs are compared as sets, not seed by seed",
              file=sys.stderr)
    with open(prefix + ".csv", "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["arm", "run", "seed", "stop reason", "final day", "load before",
                         "load end", "p", "growing", "meningitis", "edge", "reactivated"])
        writer.writerows(rows)
    counts = sorted(set(run_counts))
    per_arm = str(counts[0]) if len(counts) == 1 else f"{counts[0]}-{counts[-1]}"
    pictures.compare(prefix + ".png", arms,
                     f"Living bacteria: median and range of {per_arm} runs per arm")
    for line in summary_lines:
        print(line)
    print(f"-> {prefix}.csv, {prefix}.png", file=sys.stderr)
    return 0
