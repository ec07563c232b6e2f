"""The command line of granuloma-sweep: the sweeps, collect, compare and the
scenario check."""

import argparse
import os
import shlex
import shutil
import sys

from . import calibrate, constants, efast, engines
from .collect import collect
from .compare import compare
from .plan import (TEST, Runner, SweepError, check_ats, check_ranges, check_values,
                   efast_samples, fail, find_integers, grid_runs, lhs_samples, parse_at,
                   parse_range, parse_seeds, parse_vary, read_definition, replicate_runs,
                   sample_runs, task_lines, write_sweep)
from .runfiles import Programs
from .scenarios import SCENARIOS, scenarios
from .seeds import parse_effect
from .stats import CORRECTIONS

USAGE = """granuloma-sweep PARAMS --vary GROUP.attribute=v1,v2,... [--vary ...]
           --seeds 1-20 [--days 200] --out DIR [options]
       granuloma-sweep PARAMS --lhs N --range GROUP.attribute=LOW:HIGH[:log] [--range ...]
           --replicates R [--lhs-seed S] [--days 200] --out DIR [options]
       granuloma-sweep PARAMS --efast N --range GROUP.attribute=LOW:HIGH[:log] [--range ...]
           --replicates R [--resamples NR] [--days 200] --out DIR [options]
       granuloma-sweep replicates PARAMS --seeds 1-K [--days 200] --out DIR [options]
       granuloma-sweep collect DIR [--times 10,20,...]
       granuloma-sweep compare DIR1 DIR2 ... [--label NAME ...] --out PREFIX
       granuloma-sweep scenarios DATA_DIR [--seeds 1-20] [--days 200] [--out DIR]
       granuloma-sweep calibrate PARAMS --prior GROUP.attribute=LOW:HIGH[:log] ...
           --targets TARGETS.csv --out DIR [options]"""

DESCRIPTION = """\
Runs granuloma-run over a grid of parameter values (--vary), a Latin
hypercube (--lhs) or eFAST's search curves (--efast) and seeds, on GNU
parallel or Slurm. Every run is an ordinary granuloma-run command line
(DIR/tasks.txt, DIR/joblog) that appends its summary row to DIR/summary.csv
and writes its statistics file (a row per day) and its final state into
DIR/runs/<run>/. The same command after an interruption runs only what is
missing."""

EPILOG = """\
other commands:
  replicates PARAMS --seeds 1-K ...   K seeds of one parameter file (with the
                                      run and engine options above)
  collect DIR [--times DAYS] [--correction C] [--effect E ...] [--versus DIR]
                                      grid: outcomes.csv, outcome-map.csv, .png;
                                      LHS: outcomes.csv, prcc.csv, prcc-*.png,
                                      rank-scatter-*.png, replicates.csv;
                                      eFAST: efast.csv, efast-over-time.png;
                                      replicates: replicates.csv, replicates.txt
                                      (seeds per arm to find an effect)
  compare DIR1 DIR2 ... [--label NAME ...] --out PREFIX [--times DAYS]
          [--from DAY] [--correction C]
                                      the arms against the first: PREFIX-stats.csv
                                      (paired differences and tests),
                                      PREFIX-reactivation.csv, PREFIX.csv (each
                                      run's judgement), PREFIX.png
  scenarios DATA_DIR [--out DIR]      the scenario check of the bundled
                                      parameter files (make scenarios)
  calibrate PARAMS --prior ... --targets T --out DIR
                                      fit parameters to measurements by ABC-SMC:
                                      posterior.csv, particles.csv,
                                      generations.csv, posterior.png,
                                      predictive.png, calibrated.xml
'granuloma-sweep COMMAND --help' describes each."""


def default_runner(launcher):
    """granuloma-run on the PATH, beside the launcher (an installed
    package), or in the source tree's build directory."""
    found = shutil.which("granuloma-run")
    if found:
        return found
    here = os.path.dirname(os.path.realpath(launcher)) if launcher else os.getcwd()
    beside = os.path.join(here, "granuloma-run")
    if os.access(beside, os.X_OK):
        return beside
    return os.path.join(here, os.pardir, "build", "run", "granuloma-run")


def add_runner_option(group, launcher, default=True):
    group.add_argument("--runner", default=default_runner(launcher) if default else None,
                       metavar="PROGRAM",
                       help="the granuloma-run program (its constants, and granuloma-export "
                            "beside it)" + ("" if default else
                                            "; default: the one that made the sweep's runs"))


def sweep_programs(args, directories, launcher):
    """The programs whose constants a sweep's files follow: --runner, else
    the runner recorded in the (first) sweep's definition, else the
    default."""
    if args.runner:
        return Programs(args.runner)
    for directory in directories:
        recorded = (read_definition(directory) or {}).get("runner")
        if recorded and os.access(recorded, os.X_OK):
            return Programs(recorded)
    return Programs(default_runner(launcher))


def add_run_options(parser, launcher):
    """The options of every kind of sweep: the runs and the engines."""
    runs = parser.add_argument_group("runs")
    runs.add_argument("--days", type=int, default=200, help="days per run (default 200)")
    runs.add_argument("--out", "-o", required=True, metavar="DIR", help="output directory")
    runs.add_argument("--at", action="append", default=[], metavar="DAY:GROUP.attr=VALUE",
                      help="change a value after the last step of day DAY in every run "
                           "(repeatable)")
    runs.add_argument("--test1", metavar="TEST",
                      help="outcome test 1 of every run (default m,1,STEPS with STEPS the "
                           "steps of a day: sampled every step, tested daily); it decides "
                           "the outcome of the map")
    runs.add_argument("--test2", metavar="TEST", help="outcome test 2 of every run (default none)")
    clearance = runs.add_mutually_exclusive_group()
    clearance.add_argument("--past-clearance", dest="past_clearance", action="store_true",
                           default=None,
                           help="every run goes on to its last day after the last bacterium "
                                "is gone, so that its cells, area and caseum are measured on "
                                "every day (default for --lhs, --efast and replicates)")
    clearance.add_argument("--stop-at-clearance", dest="past_clearance", action="store_false",
                           help="every run stops when its bacteria are cleared (default for "
                                "--vary: the outcome map counts clearance by it)")
    runs.add_argument("--csv-interval", type=int, metavar="STEPS",
                      help="a statistics row every so many steps (default: the steps of a "
                           "day, a row per day)")
    add_runner_option(runs, launcher)
    add_engine_options(parser)


def add_engine_options(parser, dry_run=True):
    """The engines' options: GNU parallel and Slurm."""
    engine = parser.add_argument_group("engines")
    engine.add_argument("--engine", choices=("parallel", "slurm"), default="parallel")
    engine.add_argument("--jobs", "-j", type=int, metavar="N", help="parallel: jobs at once (default: cores)")
    engine.add_argument("--time", default="02:00:00", metavar="D-HH:MM:SS", help="slurm: time limit per task")
    engine.add_argument("--mem", default="1G", metavar="SIZE", help="slurm: memory per task")
    engine.add_argument("--partition", metavar="NAME", help="slurm: partition (default: the cluster's)")
    engine.add_argument("--array-size", type=int, default=1000, metavar="N",
                        help="slurm: tasks per array job (default 1000, below Slurm's "
                             "default MaxArraySize)")
    if not dry_run:
        return
    engine.add_argument("--wait", action="store_true", help="slurm: wait until the array ends")
    engine.add_argument("--dry-run", action="store_true",
                        help="write the task list (and job script) and print the command only")


def check_run_options(args):
    if args.days < 1:
        fail("--days must be at least 1")
    for option, value in (("--test1", args.test1), ("--test2", args.test2)):
        if value is not None and not TEST.fullmatch(value):
            fail(f"{option}: '{value}' is not of the form m|a,SAMPLE,TEST")
    if args.csv_interval is not None and args.csv_interval < 1:
        fail("--csv-interval must be at least 1 (collect reads the statistics)")
    if args.array_size < 1:
        fail("--array-size must be at least 1")
    if args.jobs is not None and args.jobs < 1:
        fail("--jobs must be at least 1")
    ats = [parse_at(a) for a in args.at]
    if not os.path.isfile(args.params):
        fail(f"Failed to open file '{args.params}'.")
    if not os.access(args.runner, os.X_OK):
        fail(f"granuloma-run not found at '{args.runner}' (give --runner)")
    steps_per_day = constants.of(args.runner).steps_per_day
    if args.csv_interval is None:
        args.csv_interval = steps_per_day
    if args.test1 is None:
        args.test1 = f"m,1,{steps_per_day}"
    return ats


def seeds_of(args):
    if args.seeds is not None and args.replicates is not None:
        fail("give --seeds or --replicates, not both")
    if args.replicates is not None:
        if args.replicates < 1:
            fail("--replicates must be at least 1")
        return list(range(1, args.replicates + 1))
    if args.seeds is None:
        fail("--seeds (or --replicates R: seeds 1 to R) is required")
    return parse_seeds(args.seeds)


def launch(args, kind, runs, ats, definition, samples=None):
    """Writes the sweep into its directory and runs it on its engine."""
    out_dir = os.path.abspath(args.out)
    if args.engine == "slurm":
        engines.check_slurm_options(args, out_dir)
    # Only the final state: a run's states follow the days, not the steps.
    state_interval = args.days * constants.of(args.runner).steps_per_day
    past_clearance = kind != "grid" if args.past_clearance is None else args.past_clearance
    lines = task_lines(args.runner, args.params, runs, out_dir, args.days, args.test1,
                       args.test2, ats, args.csv_interval, state_interval, past_clearance)
    definition = {"kind": kind, "params": os.path.abspath(args.params), **definition,
                  "days": args.days, "test1": args.test1, "test2": args.test2, "at": ats,
                  "csv_interval": args.csv_interval, "state_interval": state_interval,
                  "past_clearance": past_clearance, "runner": os.path.abspath(args.runner)}
    tasks = write_sweep(out_dir, lines, definition, runs, samples)
    status = engines.run(args, out_dir, tasks, len(lines))
    if status == 0 and args.engine == "parallel" and not args.dry_run:
        print(f"Done. granuloma-sweep collect {shlex.quote(out_dir)}", file=sys.stderr)
    return status


def sweep(argv, launcher):
    parser = argparse.ArgumentParser(
        prog="granuloma-sweep", usage=USAGE, description=DESCRIPTION, epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("params", help="the XML parameter file")
    grid = parser.add_argument_group("a grid of values")
    grid.add_argument("--vary", action="append", metavar="GROUP.attr=v1,v2,...",
                      help="a parameter and its values (once or twice)")
    lhs = parser.add_argument_group("a Latin hypercube or eFAST's search curves")
    lhs.add_argument("--lhs", type=int, metavar="N", help="N samples of the --range parameters")
    lhs.add_argument("--efast", type=int, metavar="N",
                     help=f"eFAST: a search curve of N points (at least {efast.LEAST_POINTS}) "
                          "per --range parameter and one for a dummy parameter, for every "
                          "resample")
    lhs.add_argument("--resamples", type=int, default=2, metavar="NR",
                     help="eFAST: resamples of the search curves, each with new random "
                          "phases (default 2, the least that compares with the dummy)")
    lhs.add_argument("--range", action="append", default=[],
                     metavar="GROUP.attr=LOW:HIGH[:log]",
                     help="a parameter and its range, uniform or (':log') uniform in log10; "
                          "an integer parameter takes each integer of its range equally "
                          "likely (repeatable)")
    lhs.add_argument("--lhs-seed", "--sample-seed", dest="sample_seed", type=int, default=1,
                     metavar="S",
                     help="seed of the sampling (default 1: the same command gives the "
                          "same samples)")
    seeds = parser.add_argument_group("seeds")
    seeds.add_argument("--seeds", metavar="LIST", help="seeds of every point or sample, e.g. 1-20 or 1,4,9")
    seeds.add_argument("--replicates", type=int, metavar="R",
                       help="seeds 1 to R (instead of --seeds)")
    add_run_options(parser, launcher)
    args = parser.parse_args(argv)

    kinds = [name for name, given in (("--lhs", args.lhs is not None),
                                      ("--efast", args.efast is not None),
                                      ("--vary", bool(args.vary))) if given]
    if len(kinds) > 1:
        fail(f"{' and '.join(kinds)} exclude each other")
    if args.lhs is None and args.efast is None and args.range:
        fail("--range belongs to a Latin hypercube or eFAST: give --lhs N or --efast N")
    if not kinds:
        fail("give --vary (a grid of values), --lhs N with --range (a Latin hypercube) or "
             "--efast N with --range (eFAST)")
    if args.vary:
        if not 1 <= len(args.vary) <= 2:
            fail("--vary: one or two parameters")
        varies = [parse_vary(v) for v in args.vary]
        if len({name for name, _ in varies}) != len(varies):
            fail("--vary: the same parameter twice")
    else:
        option = kinds[0]
        count = args.lhs if args.lhs is not None else args.efast
        if args.lhs is not None and args.lhs < 1:
            fail(f"--lhs: N must be at least 1 (got {args.lhs})")
        if args.efast is not None and count < efast.LEAST_POINTS:
            fail(f"--efast: N must be at least {efast.LEAST_POINTS} points per search curve "
                 f"(got {count}), so that {efast.M} harmonics of each frequency stay apart")
        if args.efast is not None and args.resamples < 1:
            fail("--resamples must be at least 1")
        if not args.range:
            fail(f"{option} needs at least one --range GROUP.attribute=LOW:HIGH")
        ranges = [parse_range(r) for r in args.range]
        if len({r.name for r in ranges}) != len(ranges):
            fail("--range: the same parameter twice")
    seed_list = seeds_of(args)
    ats = check_run_options(args)

    runner = Runner(args.runner, args.params)
    check_ats(runner, ats)
    if args.vary:
        check_values(runner, varies, ats)
        return launch(args, "grid", grid_runs(varies, seed_list), ats,
                      {"vary": [{"name": n, "values": v} for n, v in varies],
                       "seeds": seed_list})

    names = [r.name for r in ranges]
    find_integers(runner, ranges)
    if args.efast is not None:
        samples = efast_samples(ranges, args.efast, args.resamples, args.sample_seed)
        if args.resamples < 2:
            print("granuloma-sweep: warning: one resample gives indices but no comparison "
                  "with the dummy parameter (--resamples 2 or more)", file=sys.stderr)
        check_ranges(runner, ranges, samples, ats)
        return launch(args, "efast", sample_runs(names, samples, seed_list), ats,
                      {"ranges": [r.to_json() for r in ranges],
                       "parameters": names + [efast.DUMMY], "points": args.efast,
                       "resamples": args.resamples, "interference": efast.M,
                       "sample_seed": args.sample_seed, "samples": len(samples),
                       "replicates": len(seed_list), "seeds": seed_list},
                      samples)

    if args.lhs < len(ranges) + 2:
        print(f"granuloma-sweep: warning: {args.lhs} samples for {len(ranges)} parameters; "
              f"a PRCC needs at least {len(ranges) + 2} (N - 1 - parameters degrees of "
              "freedom), and many more to find weak effects", file=sys.stderr)
    samples = lhs_samples(ranges, args.lhs, args.sample_seed)
    check_ranges(runner, ranges, samples, ats)
    return launch(args, "lhs", sample_runs(names, samples, seed_list), ats,
                  {"ranges": [r.to_json() for r in ranges], "lhs_seed": args.sample_seed,
                   "samples": args.lhs, "replicates": len(seed_list), "seeds": seed_list},
                  samples)


def replicates(argv, launcher):
    parser = argparse.ArgumentParser(
        prog="granuloma-sweep replicates",
        description="Runs K seeds of one parameter file; 'granuloma-sweep collect DIR' then "
                    "tells how many seeds per arm an experiment needs to find an effect "
                    "(replicates.csv, replicates.txt).")
    parser.add_argument("params", help="the XML parameter file")
    parser.add_argument("--seeds", required=True, help="seeds, e.g. 1-100")
    add_run_options(parser, launcher)
    args = parser.parse_args(argv)
    seed_list = parse_seeds(args.seeds)
    ats = check_run_options(args)
    runner = Runner(args.runner, args.params)
    check_ats(runner, ats)
    return launch(args, "replicates", replicate_runs(seed_list), ats, {"seeds": seed_list})


def collect_command(argv, launcher):
    parser = argparse.ArgumentParser(
        prog="granuloma-sweep collect", description="Merges the results of a sweep.")
    parser.add_argument("dir", help="the sweep's output directory")
    add_runner_option(parser, launcher, default=False)
    parser.add_argument("--times", metavar="DAYS",
                        help="LHS, eFAST: days of the analysis, a comma list (default every "
                             "10 days and the last); replicates: days of the seed counts "
                             "(default the last)")
    parser.add_argument("--correction", choices=sorted(CORRECTIONS), default="fdr",
                        help="LHS, eFAST: the correction for many tests: "
                             + "; ".join(f"{k}: {v}" for k, v in CORRECTIONS.items())
                             + " (default fdr)")
    parser.add_argument("--effect", action="append", metavar="A=VALUE|ratio=VALUE",
                        help="replicates: an effect the experiment is to find, a "
                             "Vargha-Delaney A or a ratio of medians imposed on the pilot "
                             "runs (repeatable; default A=0.64 and A=0.71)")
    parser.add_argument("--versus", metavar="DIR",
                        help="replicates: a second pilot arm; the effect is the difference "
                             "between the two arms as they are")
    parser.add_argument("--draws", type=int, default=1000,
                        help="replicates: resampled experiments per power estimate "
                             "(default 1000)")
    args = parser.parse_args(argv)
    if args.effect and args.versus:
        fail("give --effect or --versus, not both")
    if args.effect:
        for e in args.effect:
            parse_effect(e)
    return collect(args.dir, args.times, lambda: sweep_programs(args, [args.dir], launcher),
                   args.correction, args.effect, args.versus, args.draws)


def compare_command(argv, launcher):
    parser = argparse.ArgumentParser(
        prog="granuloma-sweep compare",
        description="Tests the arms of an experiment against the first, each arm a sweep of "
                    "the same seeds (paired seed by seed; unpaired when the seeds differ): "
                    "PREFIX-stats.csv (every output at the --times days and the last: the "
                    "median difference with its bootstrap 95 % interval, the Wilcoxon "
                    "signed-rank or Mann-Whitney p-value, adjusted by --correction, the "
                    "Vargha-Delaney A), PREFIX-reactivation.csv (runs reactivated from the "
                    "intervention day on, Wilson intervals, Fisher's exact test against "
                    "the first arm), PREFIX.csv (each run's judgement) and PREFIX.png.")
    parser.add_argument("dirs", nargs="+", metavar="DIR", help="a sweep directory per arm")
    parser.add_argument("--label", action="append", default=[],
                        help="the name of an arm, in the order of the directories")
    parser.add_argument("--out", "-o", required=True, metavar="PREFIX",
                        help="PREFIX.png, PREFIX.csv, PREFIX-stats.csv, "
                             "PREFIX-reactivation.csv")
    parser.add_argument("--times", metavar="DAYS",
                        help="days of the tests, a comma list (default every 10 days and "
                             "the last)")
    parser.add_argument("--from", dest="since", type=int, metavar="DAY",
                        help="judge reactivation from this day on (default the earliest "
                             "--at day of the arms; without one the whole run)")
    parser.add_argument("--correction", choices=sorted(CORRECTIONS), default="fdr",
                        help="the correction for the many tests of PREFIX-stats.csv "
                             "(default fdr; see collect --help)")
    parser.add_argument("--draws", type=int, default=2000,
                        help="bootstrap resamples of every interval (default 2000)")
    add_runner_option(parser, launcher, default=False)
    args = parser.parse_args(argv)
    return compare(args.dirs, args.label, args.out, sweep_programs(args, args.dirs, launcher),
                   args.times, args.since, args.correction, args.draws)


def scenarios_command(argv, launcher):
    parser = argparse.ArgumentParser(
        prog="granuloma-sweep scenarios",
        description="The scenario check (make scenarios): each parameter file DATA_DIR/"
                    "<scenario>.xml runs with every seed as a replicates sweep of its own "
                    "(DIR/<scenario>/), on GNU parallel; every run is judged on what happened "
                    "(living load growing, meningitis, bacteria at the edge, clearance), one "
                    "table row per run. Fails unless enough runs of each file end as the file "
                    "intends and every default run passes the day-100 area check.")
    parser.add_argument("data", metavar="DATA_DIR", help="the folder of the parameter files")
    parser.add_argument("--scenarios", nargs="+", default=list(SCENARIOS), metavar="NAME",
                        help="the files to check (default: " + " ".join(SCENARIOS) + ")")
    parser.add_argument("--seeds", default="1-20", help="seeds of every file (default 1-20)")
    parser.add_argument("--days", type=int, default=200,
                        help="days per run (default 200; the check is meant for 200)")
    parser.add_argument("--needed", type=int, metavar="N",
                        help="runs per file that must end as intended (default: all but one "
                             "in twenty)")
    parser.add_argument("--out", "-o", metavar="DIR",
                        help="keep every run's files there (default: a temporary folder); a "
                             "run that finished there is not run again")
    parser.add_argument("--judge-only", action="store_true",
                        help="run nothing: judge the runs kept in --out DIR")
    parser.add_argument("--jobs", "-j", type=int, default=2, metavar="N",
                        help="runs at a time (default 2)")
    parser.add_argument("--nice", type=int, default=10,
                        help="niceness of the runs (default 10)")
    add_runner_option(parser, launcher)
    args = parser.parse_args(argv)
    if args.days < 1:
        fail("--days must be at least 1")
    if args.jobs < 1:
        fail("--jobs must be at least 1")
    if not os.access(args.runner, os.X_OK):
        fail(f"granuloma-run not found at '{args.runner}' (give --runner)")
    return scenarios(args)


def calibrate_command(argv, launcher):
    parser = argparse.ArgumentParser(
        prog="granuloma-sweep calibrate",
        formatter_class=argparse.RawDescriptionHelpFormatter,
        description="""\
Fits parameters of a parameter file to targets (measurements with their
uncertainty) by sequential Monte Carlo approximate Bayesian computation
(ABC-SMC; Toni et al. 2009, with the weights and kernel of Beaumont et al.
2009). Generation 0 draws --particles particles from the priors; each later
generation moves particles of the one before by a Gaussian kernel (twice
their weighted covariance, in the prior's scale: log10 for a log prior) and
keeps those whose runs lie within a tolerance of the targets, the tolerance
being the --quantile of the last generation's distances. Every run is an
ordinary granuloma-run command line (DIR/gen<g>/batch<b>/tasks.txt); the
same command after an interruption runs only what is missing.

Targets (a CSV file with a header): output,day,arm,low,high (distance 0
inside, else the distance to the nearer end over the range's width) or
output,day,arm,value,sd (|simulated - value| / sd); arm empty for the runs
without interventions. Outputs: living, intracellular,
living-extracellular, caseated, area, macrophages, tgam, tcyt, treg,
tcell-share (T cells over T cells and macrophages), each the median over a
particle's seeds at the day; containment, dissemination, clearance and
reactivated, the share of its seeds, on the last day. A particle's
distance is the Euclidean norm of its distances to the targets.""",
        epilog="""\
example:
  granuloma-sweep calibrate data/default.xml \\
      --prior Tcell.probRec=0.005:0.05:log --prior GR.nrKillingsCaseation=2:10 \\
      --targets targets.csv --particles 100 --generations 5 --days 100 --out cal""")
    parser.add_argument("params", help="the XML parameter file")
    parser.add_argument("--prior", action="append", default=[],
                        metavar="GROUP.attr=LOW:HIGH[:log]",
                        help="a parameter to calibrate and its uniform prior (':log': "
                             "uniform in log10; an integer parameter takes each integer "
                             "equally likely) (repeatable)")
    parser.add_argument("--targets", required=True, metavar="TARGETS.csv",
                        help="the targets (see above)")
    parser.add_argument("--out", "-o", required=True, metavar="DIR", help="output directory")
    parser.add_argument("--particles", type=int, default=100, metavar="N",
                        help="particles per generation (default 100)")
    parser.add_argument("--generations", type=int, metavar="G",
                        help="generations, the prior's included (default 5 unless "
                             "--final-epsilon is given)")
    parser.add_argument("--final-epsilon", type=float, metavar="E",
                        help="stop after the generation whose tolerance is E (the "
                             "tolerance never goes below it)")
    parser.add_argument("--quantile", type=float, default=0.5, metavar="Q",
                        help="each tolerance: this quantile of the last generation's "
                             "distances (default 0.5, the median)")
    parser.add_argument("--seeds-per-particle", type=int, default=3, metavar="R",
                        help="runs of every particle (and arm), each with a seed of its "
                             "own (default 3)")
    parser.add_argument("--days", type=int, default=200, help="days per run (default 200)")
    parser.add_argument("--arm", action="append", default=[],
                        metavar="NAME:--at DAY:GROUP.attr=VALUE ...",
                        help="a second set of runs of every particle with these changes, "
                             "for the targets of arm NAME (repeatable; quote it)")
    parser.add_argument("--truth", action="append", metavar="GROUP.attr=VALUE",
                        help="a known value of a calibrated parameter, drawn in "
                             "posterior.png and checked against the 90 %% interval")
    parser.add_argument("--seed", type=int, default=1,
                        help="seed of the proposals and of the runs' seeds (default 1)")
    add_runner_option(parser, launcher)
    add_engine_options(parser, dry_run=False)
    args = parser.parse_args(argv)
    return calibrate.calibrate(args)


def main(argv, launcher=None):
    commands = {"calibrate": lambda a: calibrate_command(a, launcher),
                "collect": lambda a: collect_command(a, launcher),
                "compare": lambda a: compare_command(a, launcher),
                "replicates": lambda a: replicates(a, launcher),
                "scenarios": lambda a: scenarios_command(a, launcher)}
    try:
        if argv and argv[0] in commands:
            return commands[argv[0]](argv[1:])
        return sweep(argv, launcher)
    except SweepError as e:
        print(f"granuloma-sweep: {e}", file=sys.stderr)
        return 1
