"""granuloma-sweep scenarios DATA_DIR: the scenario check. Every bundled
parameter file (DATA_DIR/<scenario>.xml) runs with seeds 1 to 20 for 200
days as a replicates sweep of its own (DIR/<scenario>/, on GNU parallel,
two runs at a time by default), and each run is judged by the one judgement
of runfiles on what happened, not on the label of its last day:

  default        ends in containment: stopped by the time limit, no
                 meningitis, nothing at the edge, the living load not growing
  dissemination  the living load is growing, or meningitis, or bacteria at
                 the edge: the infection has spread beyond the tissue the
                 model holds (a lesion that filled its side of the tissue
                 stops growing there)
  clearance      stopped by clearance before the last day
  latent         contained, as default, with living bacteria that neither
                 vanish nor grow: a living load of at least 1 on every day
                 from day 100 on, and not growing over the last 30 days
                 against the 30 before nor against days 101 to 130 (the same
                 test)

and, for the default file, the chemokine scale: at day 100 the granuloma
area ("AreaTNF", chemokine at least 0.5) must be at least the caseated count
("NrCaseated") and at most twice the cell-density area ("AreaCellDensity"),
so that the area and the border drawn at that level trace the lesion, not
the tissue.

The table also shows, for the default file, the share of T cells among the
immune cells near the lesion at day 100 (census).

Prints one table row per run and fails unless at least 19 of 20 runs of each
file (--needed) end as intended and every default run passes the area check.
Every run writes its statistics (a row per day), its states at day 100 and
at its end, and its summary row; with --out DIR they stay there, and a run
that finished there is not run again, so an interrupted check goes on where
it stopped.
"""

import argparse
import dataclasses
import math
import os
import shutil
import sys
import tempfile
import time

import numpy as np

from . import engines
from .plan import (SUMMARY, fail, parse_seeds, read_definition, replicate_runs, run_dir, task_lines,
                   write_sweep)
from .collect import finished_runs
from .runfiles import (CLEARED, HOLDS, LATE_DAY, PHAGOCYTES, T_CELLS, TIME_LIMIT, Programs,
                       Statistics, StatisticsError, judge, state_at, statistics_path)

SCENARIOS = ("default", "dissemination", "clearance", "latent")
# The day of the area check, the census and the middle state of every run.
CHECK_DAY = LATE_DAY
# The census counts the immune cells within this distance of the lesion centre.
CENSUS_RADIUS_UM = 300.0
FORMAT = ("%-14s %4s %-18s %4s %9s %9s %8s %5s %8s %9s %5s %5s %6s %6s %5s %-16s %s")
HEADER = ("file", "seed", "stopped", "day", "load d170", "load end", "p", "grows", "p d101",
          "least", "menin", "edge", "area", "dens.", "cas.", "T cells d100", "intended")


@dataclasses.dataclass
class Verdict:
    """One run of the check: its summary, its judgement and the day-100
    figures of the default file."""
    scenario: str
    seed: int
    stop: str
    step: int
    judgement: object  # runfiles.Judgement
    area: str  # the day-100 row's text, "-" without one
    density: str
    caseated: str
    tcells: str


def contained(v):
    j = v.judgement
    return v.stop == TIME_LIMIT and not j.meningitis and j.edge is False and not j.growing


def intended(v, last_step):
    """Whether a run ends as its file intends (see the module's description)."""
    j = v.judgement
    if v.scenario == "default":
        return contained(v)
    if v.scenario == "dissemination":
        return j.growing or j.meningitis or j.edge is True
    if v.scenario == "clearance":
        return v.stop == CLEARED and v.step < last_step
    if v.scenario == "latent":
        return (contained(v) and not math.isnan(j.p_day101) and j.p_day101 >= 0.05
                and not math.isnan(j.least_from_day100) and j.least_from_day100 >= 1)
    return False


def area_holds(v):
    """The chemokine scale: caseated <= area <= 2 x cell-density area at day 100."""
    if v.area == "-":
        return False
    area, density, caseated = float(v.area), float(v.density), float(v.caseated)
    return caseated <= area <= 2 * density


def census(state, radius):
    """The share of T cells among the immune cells (macrophages, microglia of
    every state, T cells) within radius compartments of the lesion centre:
    the mean position of the caseated compartments, the compartments with
    extracellular bacteria and the phagocytes holding bacteria (at least 0.5
    each). "-" without a lesion."""
    cells = state.compartments
    agents = state.agents
    lesion = (np.array(cells.text("caseated")) == "true") | \
        (cells.numeric("ext_mtb_bacteria") >= HOLDS)
    kinds = np.array(agents.text("kind"))
    phagocyte = np.isin(kinds, PHAGOCYTES)
    holding = phagocyte & (agents.numeric("int_mtb_bacteria", blank=0.0) >= HOLDS)
    rows = np.concatenate([cells.numeric("row")[lesion], agents.numeric("row")[holding]])
    cols = np.concatenate([cells.numeric("col")[lesion], agents.numeric("col")[holding]])
    if len(rows) == 0:
        return "-"
    centre_row, centre_col = rows.sum() / len(rows), cols.sum() / len(cols)
    near = ((agents.numeric("row") - centre_row) ** 2 + (agents.numeric("col") - centre_col) ** 2
            <= radius * radius)
    immune = int(np.count_nonzero(near))
    tcells = int(np.count_nonzero(near & np.isin(kinds, T_CELLS)))
    share = 100.0 * tcells / immune if immune else 0.0
    return f"{share:.1f}%({tcells}/{immune})"


def number(x, digits):
    return "-" if math.isnan(x) else f"{x:.{digits}g}"


def yes_no(value):
    return "-" if value is None else ("yes" if value else "no")


def row_text(v, steps_per_day, verdict):
    j = v.judgement
    # The loads of the test's windows; a run too short for them shows none.
    end = "-" if math.isnan(j.p) else number(j.load_end, 6)
    return FORMAT % (v.scenario, v.seed, v.stop, v.step // steps_per_day,
                     number(j.load_before, 6), end, number(j.p, 3),
                     yes_no(j.growing), number(j.p_day101, 3), number(j.least_from_day100, 6),
                     yes_no(j.meningitis), yes_no(j.edge), v.area, v.density, v.caseated,
                     v.tcells, verdict)


# ---------------------------------------------------------------------------
# The runs


def definition_of(args, scenario, params, seeds, programs):
    spd = programs.constants.steps_per_day
    return {"kind": "replicates", "scenario": scenario, "params": params, "seeds": seeds,
            "days": args.days, "test1": f"m,1,{spd}", "test2": None, "at": [],
            "csv_interval": spd, "state_interval": CHECK_DAY * spd,
            "runner": os.path.abspath(programs.runner)}


def run_scenario(args, out, definition, runs):
    """Writes the scenario's sweep and runs what is missing; returns the
    engine's status."""
    lines = task_lines(definition["runner"], definition["params"], runs, out, definition["days"],
                       definition["test1"], None, [], definition["csv_interval"],
                       definition["state_interval"])
    tasks = write_sweep(out, lines, definition, runs)
    engine = argparse.Namespace(engine="parallel", jobs=args.jobs, nice=args.nice, dry_run=False)
    return engines.run(engine, out, tasks, len(lines))


def check_kept(out, expected):
    """In --judge-only: the sweep in out must be the one this check asks for."""
    definition = read_definition(out)
    if definition is None:
        fail(f"'{out}' holds no sweep.json: no runs of the scenario check")
    for key in ("params", "days", "seeds"):
        if definition.get(key) != expected[key]:
            fail(f"'{out}' holds the runs of {key} {definition.get(key)}, "
                 f"not {expected[key]}")
    return definition


def runner_error(out, index):
    """What a failed run printed on standard error (GNU parallel keeps it
    under logs/<task number>/)."""
    for path in (os.path.join(out, "logs", str(index + 1), "stderr"),
                 os.path.join(out, "logs", f"task-{index}.out")):
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read().rstrip()
        except OSError:
            continue
    return "(no output kept)"


# ---------------------------------------------------------------------------
# The check


def judge_run(programs, out, definition, run, row):
    c = programs.constants
    directory = run_dir(out, run)
    params = definition["params"]
    table = Statistics(statistics_path(directory, run.seed), c.steps_per_day)
    judgement = judge(directory, run.seed, programs, params, table=table)
    area = density = caseated = "-"
    at = table.row_at(CHECK_DAY * c.steps_per_day)
    if at is not None:
        area, density, caseated = (table.text(name)[at] for name in
                                   ("AreaTNF", "AreaCellDensity", "NrCaseated"))
    tcells = "-"
    if definition["scenario"] == "default":
        state = state_at(directory, CHECK_DAY * c.steps_per_day, c.minutes_per_step)
        if state:
            tcells = census(programs.state(params, state),
                            CENSUS_RADIUS_UM / c.compartment_side_um)
    return Verdict(definition["scenario"], run.seed, row["stop reason"], int(row["final step"]),
                   judgement, area, density, caseated, tcells)


def check(args, programs, base):
    data = args.data
    for scenario in args.scenarios:
        if scenario not in SCENARIOS:
            fail(f"no intended outcome for '{scenario}' (one of {', '.join(SCENARIOS)})")
        if not os.access(os.path.join(data, f"{scenario}.xml"), os.R_OK):
            fail(f"Failed to open file '{os.path.join(data, scenario + '.xml')}'.")
    seeds = parse_seeds(args.seeds)
    needed = args.needed if args.needed is not None else len(seeds) - len(seeds) // 20
    spd = programs.constants.steps_per_day
    start = time.monotonic()

    sweeps = []
    failed_runs = []
    for scenario in args.scenarios:
        out = os.path.join(base, scenario)
        params = os.path.abspath(os.path.join(data, f"{scenario}.xml"))
        definition = definition_of(args, scenario, params, seeds, programs)
        runs = replicate_runs(seeds)
        if args.judge_only:
            definition = check_kept(out, definition)
            definition.setdefault("scenario", scenario)
        elif run_scenario(args, out, definition, runs) != 0:
            failed_runs.append(scenario)
        sweeps.append((scenario, out, definition, runs))

    verdicts = []
    incomplete = False
    for scenario, out, definition, runs in sweeps:
        if os.path.isfile(os.path.join(out, SUMMARY)):
            _, pairs = finished_runs(out, definition, report=False)
        else:  # no run finished
            pairs = [(run, None) for run in runs]
        for index, (run, row) in enumerate(pairs):
            if row is None:
                print(f"{scenario} seed {run.seed}: the runner failed:", file=sys.stderr)
                print(runner_error(out, index), file=sys.stderr)
                incomplete = True
                continue
            try:
                verdicts.append(judge_run(programs, out, definition, run, row))
            except StatisticsError as e:
                print(f"{scenario} seed {run.seed}: {e}", file=sys.stderr)
                incomplete = True
    if incomplete or failed_runs:
        print("Scenario check FAILED: a run did not complete.", file=sys.stderr)
        return 1

    failed = False
    print(FORMAT % HEADER)
    last_step = args.days * spd
    for scenario in args.scenarios:
        ok = area_ok = 0
        for v in (v for v in verdicts if v.scenario == scenario):
            verdict = "yes" if intended(v, last_step) else "no"
            ok += verdict == "yes"
            if scenario == "default":
                if area_holds(v):
                    area_ok += 1
                else:
                    verdict += ", area check failed"
            print(row_text(v, spd, verdict))
        print(f"{scenario}: {ok} of {len(seeds)} runs end as intended (at least {needed} needed)")
        failed |= ok < needed
        if scenario == "default":
            print("default: the day-100 area lies between the caseated count and twice the "
                  f"cell-density area in {area_ok} of {len(seeds)} runs (all needed)")
            failed |= area_ok != len(seeds)
    print(f"Scenario check took {round(time.monotonic() - start)} s for "
          f"{len(seeds) * len(args.scenarios)} runs.", flush=True)
    if failed:
        print("Scenario check FAILED.", file=sys.stderr)
        return 1
    print("Scenario check passed.")
    return 0


def scenarios(args):
    programs = Programs(args.runner)
    if args.out:
        base = os.path.abspath(args.out)
        os.makedirs(base, exist_ok=True)
        return check(args, programs, base)
    if args.judge_only:
        fail("--judge-only judges the runs kept in --out DIR: give it")
    base = tempfile.mkdtemp(prefix="granuloma-scenarios-")
    try:
        return check(args, programs, base)
    finally:
        shutil.rmtree(base, ignore_errors=True)
