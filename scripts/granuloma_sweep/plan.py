"""Planning a sweep: what the command line asks for, the runs it holds,
their granuloma-run command lines, and the runner's own checks of every
value before anything runs.

Five kinds of sweep, each a list of runs of one parameter file:

  grid        every combination of the --vary values (points 1, 2, ... in the
              order of the combinations, the last parameter fastest) x seeds
  lhs         N Latin hypercube samples of the --range parameters
              (samples 1..N, DIR/samples.csv) x R seeds
  efast       the search curves of eFAST (efast), one per --range parameter
              and one for a dummy parameter, N points each, for every
              resample (samples 1.., DIR/samples.csv) x R seeds
  replicates  one point (the file as it is) x K seeds
  calibration a batch of a calibration's particles (samples 1.., DIR/
              samples.csv), each with R seeds of its own ("seeds": a list
              per sample)

Every run is an ordinary granuloma-run command line (DIR/tasks.txt) that
writes its statistics file and its final state into a directory of its own,
DIR/runs/<run>/ (point<k>-s<seed>, sample<k>-s<seed> or s<seed>), and
appends its summary row to DIR/summary.csv. The summary row names the run by
its "set" column (the run's --set items joined by ";", then its --at items)
and its seed: runs_of() gives each run with that key, so collect finds the
row of every run. DIR/sweep.json records the definition.
"""

import concurrent.futures
import csv
import dataclasses
import itertools
import json
import math
import os
import re
import shlex
import subprocess
import sys

import numpy as np
from scipy.stats import qmc

from . import efast

NUMBER = re.compile(r"^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$")
UNSIGNED = re.compile(r"^(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$")
NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_]*\.[A-Za-z][A-Za-z0-9_]*$")
TEST = re.compile(r"^[am],\d+,\d+$")

SUMMARY = "summary.csv"
DEFINITION = "sweep.json"
SAMPLES = "samples.csv"
RUNS = "runs"


class SweepError(Exception):
    pass


def fail(message):
    raise SweepError(message)


# ---------------------------------------------------------------------------
# The command line's pieces


def parse_vary(text):
    name, sep, values = text.partition("=")
    if not sep or not NAME.fullmatch(name):
        fail(f"--vary expects GROUP.attribute=v1,v2,...: '{text}'")
    items = [v.strip() for v in values.split(",")]
    for v in items:
        if not NUMBER.fullmatch(v):
            fail(f"--vary {name}: '{v}' is not a number")
    if len(set(items)) != len(items):
        fail(f"--vary {name}: a value is given twice")
    return name, items


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        m = re.fullmatch(r"(\d+)(?:-(\d+))?", part.strip())
        if not m:
            fail(f"--seeds expects numbers and ranges such as 1-20 or 1,4,9: '{text}'")
        first = int(m.group(1))
        last = int(m.group(2)) if m.group(2) else first
        if last < first:
            fail(f"--seeds: the range {part} is empty")
        seeds.extend(range(first, last + 1))
    if len(set(seeds)) != len(seeds):
        fail("--seeds: a seed is given twice")
    return seeds


@dataclasses.dataclass
class Range:
    """One parameter of a Latin hypercube: uniform between low and high, or
    uniform in log10 between them; an integer parameter takes each integer
    within the range equally likely (see scale)."""
    name: str
    low: float
    high: float
    log: bool = False
    integer: bool = False
    text: str = ""  # as given on the command line
    bounds: tuple = ()  # the texts of low and high as given
    option: str = "--range"  # the option that gave it, for messages

    def to_json(self):
        return {"name": self.name, "low": self.low, "high": self.high, "log": self.log,
                "integer": self.integer}


def parse_range(text, option="--range"):
    usage = f"{option} expects GROUP.attribute=LOW:HIGH[:log]: '{text}'"
    name, sep, bounds = text.partition("=")
    if not sep or not NAME.fullmatch(name):
        fail(usage)
    parts = bounds.split(":")
    if len(parts) not in (2, 3) or (len(parts) == 3 and parts[2] != "log"):
        fail(usage)
    for part in parts[:2]:
        if not NUMBER.fullmatch(part):
            fail(f"{option} {name}: '{part}' is not a number")
    low, high = float(parts[0]), float(parts[1])
    if not (math.isfinite(low) and math.isfinite(high)):
        fail(f"{option} {name}: the bounds must be finite")
    if low >= high:
        fail(f"{option} {name}: LOW ({parts[0]}) must be below HIGH ({parts[1]})")
    log = len(parts) == 3
    if log and low <= 0:
        fail(f"{option} {name}: a log range needs LOW > 0 (got {parts[0]})")
    return Range(name, low, high, log, text=text, bounds=(parts[0], parts[1]), option=option)


def parse_at(text):
    """--at DAY:GROUP.attribute=VALUE: a change of one value after the last
    step of day DAY; the runner checks it, this only keeps shell words out."""
    day, sep, setting = text.partition(":")
    name, eq, value = setting.partition("=")
    if not sep or not eq or not UNSIGNED.fullmatch(day) or not NAME.fullmatch(name):
        fail(f"--at expects DAY:GROUP.attribute=VALUE: '{text}'")
    if not NUMBER.fullmatch(value):
        fail(f"--at {day}:{name}: '{value}' is not a number")
    return text


def parse_times(text, days):
    """Days of interest, a comma list of whole days within the sweep."""
    times = []
    for part in text.split(","):
        part = part.strip()
        if not re.fullmatch(r"\d+", part):
            fail(f"--times expects whole days such as 10,50,100: '{text}'")
        day = int(part)
        if not 1 <= day <= days:
            fail(f"--times: day {day} lies outside the sweep's days 1 to {days}")
        times.append(day)
    return sorted(set(times))


def default_times(days):
    """Every 10 days, and the last day."""
    times = list(range(10, days + 1, 10))
    if not times or times[-1] != days:
        times.append(days)
    return times


# ---------------------------------------------------------------------------
# Latin hypercube samples


def lhs_unit(n, d, seed):
    """n points of a Latin hypercube in [0, 1)^d: each of the n equal strata
    of every axis holds exactly one point."""
    return qmc.LatinHypercube(d=d, seed=seed).random(n)


def integer_bounds(r):
    """The least and the greatest integer of an integer parameter's range."""
    return math.ceil(r.low), math.floor(r.high)


def scale(unit, ranges):
    """The unit samples as parameter values: uniform or log-uniform. An
    integer parameter with integers lo..hi in its range takes the integer
    part of a value drawn over [lo, hi + 1), uniformly or in log10: every
    integer owns an interval of its own, so each is equally likely (in log10:
    as likely as its share of the decades), both ends included. Rounding
    instead would give each end half an interval."""
    values = np.empty_like(unit)
    for j, r in enumerate(ranges):
        u = unit[:, j]
        if r.integer:
            first, last = integer_bounds(r)
            low, high = first, last + 1
        else:
            low, high = r.low, r.high
        if r.log:
            lo, hi = math.log10(low), math.log10(high)
            values[:, j] = 10.0 ** (lo + u * (hi - lo))
        else:
            values[:, j] = low + u * (high - low)
        if r.integer:
            # u < 1, but 10 ** (log10 of hi + 1) may round up to hi + 1.
            values[:, j] = np.clip(np.floor(values[:, j]), low, high - 1)
    return values


def value_text(value, integer):
    """The text of a value on the command line: the shortest text that
    reads back to the same double, or the integer."""
    return str(int(value)) if integer else repr(float(value))


def lhs_samples(ranges, n, seed):
    """The sample table: n rows of value texts, one per range."""
    values = scale(lhs_unit(n, len(ranges), seed), ranges)
    return [[value_text(v, r.integer) for v, r in zip(row, ranges)] for row in values]


def efast_samples(ranges, points, resamples, seed):
    """The sample table of eFAST's search curves: one curve per range and
    one for the dummy parameter (the last, which no run is given), points
    rows each, for every resample; sample (r K + i) n + j + 1 is point j of
    the curve of parameter i in resample r (K curves of n points)."""
    k = len(ranges) + 1
    unit = efast.design(k, points, resamples, seed).reshape(-1, k)[:, :-1]
    values = scale(unit, ranges)
    return [[value_text(v, r.integer) for v, r in zip(row, ranges)] for row in values]


# ---------------------------------------------------------------------------
# Runs


@dataclasses.dataclass
class Run:
    """One granuloma-run of a sweep: its directory name under DIR/runs, the
    point or sample it belongs to (1, 2, ...; 0 in a replicates sweep), its
    --set items and its seed."""
    name: str
    index: int
    sets: list
    seed: int

    @property
    def set_text(self):
        """The summary row's "set" column without the --at items."""
        return ";".join(f"{n}={v}" for n, v in self.sets)

    @property
    def key(self):
        return (self.set_text, self.seed)


def grid_runs(varies, seeds):
    # Seed by seed over all points: a sweep cut short still covers the whole
    # map, with fewer runs per point.
    names = [name for name, _ in varies]
    points = list(itertools.product(*[values for _, values in varies]))
    return [Run(f"point{k}-s{seed}", k, list(zip(names, point)), seed)
            for seed in seeds for k, point in enumerate(points, start=1)]


def sample_runs(names, samples, seeds):
    return [Run(f"sample{k}-s{seed}", k, list(zip(names, sample)), seed)
            for seed in seeds for k, sample in enumerate(samples, start=1)]


def replicate_runs(seeds):
    return [Run(f"s{seed}", 0, [], seed) for seed in seeds]


def particle_runs(names, samples, seeds):
    """The runs of a calibration batch: sample k with seeds[k - 1], seeds of
    its own (the particles of a calibration share no seeds)."""
    return [Run(f"sample{k}-s{seed}", k, list(zip(names, sample)), seed)
            for k, (sample, own) in enumerate(zip(samples, seeds), start=1) for seed in own]


def run_dir(out_dir, run):
    return os.path.join(out_dir, RUNS, run.name)


def task_lines(runner, params, runs, out_dir, days, test1, test2, ats, csv_interval,
               state_interval, past_clearance=False):
    """One granuloma-run command line per run, every word quoted. Each run
    writes its statistics (a row every csv_interval steps) and its states
    (every state_interval steps and the final one) into its own directory,
    then its summary row. past_clearance: the runs go on to their last day
    after the last bacterium is gone, so that every day has its row."""
    runner = os.path.abspath(runner)
    params = os.path.abspath(params)
    summary = os.path.join(out_dir, SUMMARY)
    lines = []
    for run in runs:
        words = [runner, params, "--seed", str(run.seed), "--days", str(days), "--test1", test1]
        if test2:
            words += ["--test2", test2]
        for name, value in run.sets:
            words += ["--set", f"{name}={value}"]
        for at in ats:
            words += ["--at", at]
        if past_clearance:
            words.append("--past-clearance")
        words += ["--csv-interval", str(csv_interval),
                  "--state-interval", str(state_interval),
                  "-o", run_dir(out_dir, run), "--summary", summary]
        lines.append(" ".join(shlex.quote(w) for w in words))
    return lines


def write_task_list(directory, lines, refusal):
    """DIRECTORY/tasks.txt with one command line per line: written, or, when
    there is one, checked to hold these lines (a job log is matched against
    its task list line by line); refusal is the message when it does not.
    Returns its path."""
    tasks = os.path.join(directory, "tasks.txt")
    text = "".join(line + "\n" for line in lines)
    if os.path.exists(tasks):
        with open(tasks, encoding="utf-8") as f:
            if f.read() != text:
                fail(refusal)
    else:
        os.makedirs(directory, exist_ok=True)
        with open(tasks, "w", encoding="utf-8") as f:
            f.write(text)
    return tasks


def write_sweep(out_dir, lines, definition, runs, samples=None):
    """Writes the task list, the definition, the sample table and the run
    directories. Refuses a directory that holds a different sweep, whose job
    log would otherwise be matched against the wrong tasks."""
    tasks = write_task_list(out_dir, lines, f"'{out_dir}' holds another sweep (its tasks.txt "
                                            "differs); choose another output directory")
    os.makedirs(os.path.join(out_dir, "logs"), exist_ok=True)
    # granuloma-run writes into an existing directory only.
    for run in runs:
        os.makedirs(run_dir(out_dir, run), exist_ok=True)
    if samples is not None:
        names = [r["name"] for r in definition["ranges"]]
        with open(os.path.join(out_dir, SAMPLES), "w", newline="", encoding="utf-8") as f:
            writer = csv.writer(f, lineterminator="\n")
            writer.writerow(["sample"] + names)
            for k, sample in enumerate(samples, start=1):
                writer.writerow([k] + sample)
    with open(os.path.join(out_dir, DEFINITION), "w", encoding="utf-8") as f:
        json.dump(definition, f, indent=2)
        f.write("\n")
    return tasks


def read_definition(out_dir):
    """The sweep's definition, or None for a directory without one (a
    summary table written by hand, or a sweep of an earlier version)."""
    path = os.path.join(out_dir, DEFINITION)
    if not os.path.isfile(path):
        return None
    try:
        with open(path, encoding="utf-8") as f:
            definition = json.load(f)
    except (OSError, ValueError) as e:
        fail(f"'{path}' cannot be read: {e}")
    definition.setdefault("kind", "grid")
    return definition


def read_samples(out_dir):
    """The parameter names and the sample rows (value texts) of an LHS."""
    path = os.path.join(out_dir, SAMPLES)
    try:
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
    except OSError:
        fail(f"Failed to open file '{path}'.")
    if not rows or rows[0][:1] != ["sample"]:
        fail(f"'{path}' is no sample table")
    names = rows[0][1:]
    samples = [row[1:] for row in rows[1:]]
    if any(len(s) != len(names) for s in samples):
        fail(f"'{path}': a row has the wrong number of values")
    return names, samples


def runs_of(out_dir, definition):
    """Every run of a sweep, in the order of its task list."""
    kind = definition["kind"]
    seeds = definition["seeds"]
    if kind in ("lhs", "efast"):
        names, samples = read_samples(out_dir)
        return sample_runs(names, samples, seeds)
    if kind == "replicates":
        return replicate_runs(seeds)
    if kind == "calibration":
        names, samples = read_samples(out_dir)
        return particle_runs(names, samples, seeds)
    return grid_runs([(v["name"], v["values"]) for v in definition["vary"]], seeds)


# ---------------------------------------------------------------------------
# The runner's own checks


class Runner:
    """granuloma-run as a judge of values: a run of 0 steps with them, so
    that a wrong name or value ends the sweep before it starts instead of
    failing in every task."""

    def __init__(self, program, params):
        self.program = program
        self.params = params

    def check(self, words):
        """None when the runner takes the words, else its message."""
        result = subprocess.run([self.program, self.params, "--timesteps", "0", "--seed", "1"]
                                + list(words),
                                stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if result.returncode == 0:
            return None
        return result.stderr.strip() or f"granuloma-run ended with status {result.returncode}"

    def check_all(self, word_lists):
        """The messages of many checks, in order, a few at a time."""
        jobs = max(1, min(8, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            return list(pool.map(self.check, word_lists))


def set_words(sets):
    return [w for name, value in sets for w in ("--set", f"{name}={value}")]


def at_words(ats):
    return [w for at in ats for w in ("--at", at)]


def check_ats(runner, ats):
    for at in ats:
        message = runner.check(["--at", at])
        if message:
            fail(f"--at {at}: {message}")


def check_values(runner, varies, ats=()):
    """Each --vary value alone, with the --at changes."""
    for name, values in varies:
        for value in values:
            message = runner.check(set_words([(name, value)]) + at_words(ats))
            if message:
                fail(f"--vary {name}={value}: {message}")


def find_integers(runner, ranges):
    """Marks the ranges of integer parameters: the runner refuses a value
    with a fraction for them with a message that says "integer"."""
    for r in ranges:
        probe = f"{math.floor(r.low)}.5"
        message = runner.check(["--set", f"{r.name}={probe}"])
        r.integer = message is not None and "integer" in message
        if r.integer and integer_bounds(r)[0] > integer_bounds(r)[1]:
            fail(f"{r.option} {r.text}: {r.name} is an integer parameter and the range holds "
                 "no integer")


def check_ranges(runner, ranges, samples, ats=()):
    """The ends of every range alone, then every sample with all its values
    and the --at changes. The first refusal ends the sweep with one line."""
    ends = []
    for r in ranges:
        for end, given in zip((r.low, r.high), r.bounds or (repr(r.low), repr(r.high))):
            if r.integer:
                # The integers a sample can take.
                given = str(integer_bounds(r)[0 if end == r.low else 1])
            ends.append((r, given))
    messages = runner.check_all([set_words([(r.name, v)]) + at_words(ats) for r, v in ends])
    for (r, value), message in zip(ends, messages):
        if message:
            fail(f"{r.option} {r.text}: {r.name}={value} is refused: {message}")
    names = [r.name for r in ranges]
    if len(samples) >= 100:
        # Some seconds of 0-step runs: say why nothing seems to happen.
        print(f"Checking {len(samples)} samples with granuloma-run", file=sys.stderr)
    messages = runner.check_all([set_words(zip(names, s)) + at_words(ats) for s in samples])
    for k, (sample, message) in enumerate(zip(samples, messages), start=1):
        if message:
            values = ", ".join(f"{n}={v}" for n, v in zip(names, sample))
            fail(f"sample {k} ({values}) is refused: {message}")
