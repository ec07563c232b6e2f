"""granuloma-sweep calibrate: a parameter file fitted to targets by ABC-SMC
(abc), on the engines of the sweeps.

Every generation runs in batches, each batch a folder DIR/gen<g>/batch<b>/
with one sweep per arm (plain/ for the runs without interventions,
arm-<NAME>/ for each --arm) and one task list of all their runs
(tasks.txt, job log). A batch's particles and their seeds follow from the
calibration's seed, the generation and the batch, and from the particles
the earlier generations accepted, which follow from their runs: the same
command after an interruption proposes the same particles again, and the
engine runs only the runs that have no summary row yet.

A particle runs with --seeds-per-particle seeds of its own (drawn, not
shared with other particles: with shared seeds the seeds' noise would be
the same for every particle and the posterior would fit it). Its value of
a per-day output is the median over its seeds; of a fraction, the share of
its seeds (targets). Its distance is the Euclidean norm of its distances to
the targets. Every run goes on past clearance.

Files: posterior.csv (every generation's accepted particles: their values,
weights and distances), particles.csv (every particle that ran, accepted
or not: its simulated value of each target and its distance),
generations.csv (per generation its tolerance, particles, proposals, runs,
acceptance rate, effective sample size and time), posterior.png,
predictive.png, and calibrated.xml (the input file with the weighted
median of every calibrated parameter).
"""

import csv
import dataclasses
import hashlib
import json
import math
import os
import re
import shlex
import sys
import time

import numpy as np

from . import abc, engines, pictures
from .collect import classify, read_summary, run_values
from .plan import (Runner, SweepError, check_ats, check_ranges, fail, find_integers,
                   parse_at, parse_range, particle_runs, read_definition, run_dir, runs_of,
                   task_lines, write_sweep, write_task_list)
from .runfiles import OUTPUTS, Programs, StatisticsError, judge
from .targets import CLASSES, PLAIN, REACTIVATED, TCELL_SHARE, distance, read_targets

DEFINITION = "calibration.json"
ARM_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_-]*$")
# A generation that proposed this many particles per particle it needs
# without accepting enough ends the calibration.
MOST_PROPOSALS = 50
OUTPUT_INDEX = {o.name: i for i, o in enumerate(OUTPUTS)}
T_CELLS = ("tgam", "tcyt", "treg")


@dataclasses.dataclass
class Arm:
    name: str  # PLAIN for the runs without interventions
    ats: list

    @property
    def folder(self):
        return "plain" if self.name == PLAIN else f"arm-{self.name}"

    @property
    def since(self):
        """The day reactivation is judged from: the earliest --at day."""
        return min(int(float(a.partition(":")[0])) for a in self.ats) if self.ats else None


def parse_arm(text):
    """--arm NAME:--at DAY:GROUP.attribute=VALUE ...: a second set of runs
    of every particle, with interventions."""
    name, sep, rest = text.partition(":")
    if not sep or not ARM_NAME.fullmatch(name) or name == "plain":
        fail(f"--arm expects NAME:--at DAY:GROUP.attribute=VALUE ... with a NAME of letters, "
             f"digits, '-' and '_' (not 'plain'): '{text}'")
    try:
        words = shlex.split(rest)
    except ValueError as e:
        fail(f"--arm {name}: {e}")
    ats = []
    k = 0
    while k < len(words):
        word = words[k]
        if word == "--at" and k + 1 < len(words):
            ats.append(parse_at(words[k + 1]))
            k += 2
        elif word.startswith("--at="):
            ats.append(parse_at(word[len("--at="):]))
            k += 1
        else:
            fail(f"--arm {name}: expected --at DAY:GROUP.attribute=VALUE, got '{word}'")
    if not ats:
        fail(f"--arm {name}: no --at given")
    return Arm(name, ats)


@dataclasses.dataclass
class Generation:
    epsilon: float
    z: np.ndarray  # accepted particles, in the prior's scale
    weights: np.ndarray
    distances: np.ndarray
    values: np.ndarray  # particles x targets: their simulated values
    proposed: int = 0
    outside: int = 0  # moves that left the prior, never run
    runs: int = 0
    run_seconds: float = 0.0
    wall_seconds: float = math.nan
    complete: bool = True
    kernel: np.ndarray = None  # the covariance that moves its particles

    @property
    def acceptance(self):
        return len(self.z) / self.proposed if self.proposed else math.nan


def file_digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Calibration:
    """One calibration: its definition, its folders and its runs."""

    def __init__(self, args, prior, targets, arms, programs):
        self.args = args
        self.prior = prior
        # Every particle that ran: (generation, batch, particle, z, values,
        # distance, accepted), for particles.csv.
        self.tried = []
        self.targets = targets
        self.arms = arms
        self.programs = programs
        self.out = os.path.abspath(args.out)
        self.params = os.path.abspath(args.params)
        c = programs.constants
        self.steps_per_day = c.steps_per_day
        self.test1 = f"m,1,{c.steps_per_day}"
        self.state_interval = args.days * c.steps_per_day
        self.runs_per_particle = args.seeds_per_particle * len(arms)
        self.target_days = sorted({t.day for t in targets})
        # Progress: runs done and seconds taken in this invocation.
        self.started = time.monotonic()
        self.engine_seconds = 0.0
        self.engine_runs = 0

    # -- the definition -----------------------------------------------------

    def definition(self):
        return {"params": self.params, "priors": [r.text for r in self.prior.ranges],
                "targets": os.path.abspath(self.args.targets),
                "targets_sha256": file_digest(self.args.targets),
                "arms": [{"name": a.name, "at": a.ats} for a in self.arms],
                "particles": self.args.particles,
                "seeds_per_particle": self.args.seeds_per_particle,
                "quantile": self.args.quantile, "days": self.args.days,
                "seed": self.args.seed, "runner": os.path.abspath(self.args.runner)}

    def write_definition(self):
        """Writes calibration.json, or refuses a folder that holds another
        calibration (its particles would not be this one's)."""
        path = os.path.join(self.out, DEFINITION)
        mine = self.definition()
        if os.path.isfile(path):
            try:
                with open(path, encoding="utf-8") as f:
                    theirs = json.load(f)
            except (OSError, ValueError) as e:
                fail(f"'{path}' cannot be read: {e}")
            differ = [k for k in mine if theirs.get(k) != mine[k]]
            if differ:
                fail(f"'{self.out}' holds another calibration (its {', '.join(differ)} "
                     "differ); choose another output directory")
        os.makedirs(self.out, exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(mine, f, indent=2)
            f.write("\n")

    # -- a batch of particles -----------------------------------------------

    def batch_dir(self, generation, batch):
        return os.path.join(self.out, f"gen{generation}", f"batch{batch}")

    def propose(self, generation, batch, count, last):
        """count particles of a batch and their seeds: from the prior in
        generation 0, else moved from the last generation; and the moves
        that left the prior."""
        rng = np.random.default_rng([self.args.seed, generation, batch])
        if last is None:
            z, outside = self.prior.draw(rng, count), 0
        else:
            z, outside = abc.perturb(rng, last.z, last.weights, last.kernel, self.prior, count)
        seeds = rng.integers(1, 2**31 - 1, size=(count, self.args.seeds_per_particle))
        return z, seeds, outside

    def arm_definition(self, arm, seeds):
        return {"kind": "calibration", "params": self.params,
                "ranges": [r.to_json() for r in self.prior.ranges],
                "seeds": [list(map(int, own)) for own in seeds], "days": self.args.days,
                "test1": self.test1, "test2": None, "at": arm.ats,
                "csv_interval": self.steps_per_day, "state_interval": self.state_interval,
                "past_clearance": True, "runner": os.path.abspath(self.args.runner),
                "arm": arm.name}

    def write_batch(self, directory, z, seeds):
        """Writes a batch's sweeps (one per arm) and its task list; returns
        the task list's path and its lines."""
        texts = self.prior.texts(z)
        lines = []
        for arm in self.arms:
            arm_dir = os.path.join(directory, arm.folder)
            runs = particle_runs(self.prior.names, texts, seeds)
            arm_lines = task_lines(self.args.runner, self.params, runs, arm_dir, self.args.days,
                                   self.test1, None, arm.ats, self.steps_per_day,
                                   self.state_interval, past_clearance=True)
            write_sweep(arm_dir, arm_lines, self.arm_definition(arm, seeds), runs, texts)
            lines += arm_lines
        os.makedirs(os.path.join(directory, "logs"), exist_ok=True)
        tasks = write_task_list(directory, lines,
                                f"'{directory}' holds other runs (its tasks.txt differs): the "
                                "calibration's folder was changed by hand")
        return tasks, lines

    def finished(self, directory):
        """Per arm, each run of the batch with its summary row (None when it
        has not finished)."""
        result = {}
        for arm in self.arms:
            arm_dir = os.path.join(directory, arm.folder)
            definition = read_definition(arm_dir)
            runs = runs_of(arm_dir, definition)
            try:
                _, rows = read_summary(arm_dir)
            except SweepError:
                rows = {}
            by_run = {(set_text, seed): row for (_, set_text, seed), row in rows.items()}
            result[arm.name] = [(run, by_run.get(run.key)) for run in runs]
        return result

    def run_batch(self, directory, tasks, lines, progress):
        """Runs what the batch lacks on the engine."""
        finished = self.finished(directory)
        pairs = [pair for arm in self.arms for pair in finished[arm.name]]
        missing = [line for line, (_, row) in zip(lines, pairs) if row is None]
        if not missing:
            return
        args = self.args
        start = time.monotonic()
        if args.engine == "slurm":
            # Only the runs without a summary row go out again.
            tasks = os.path.join(directory, f"tasks-missing-{len(missing)}.txt")
            with open(tasks, "w", encoding="utf-8") as f:
                f.write("".join(line + "\n" for line in missing))
        joblog = os.path.join(directory, "joblog")
        done_before = count_joblog(joblog)

        def watch():
            progress(count_joblog(joblog) - done_before, len(missing))

        status = engines.run(args, directory, tasks, len(missing if args.engine == "slurm"
                                                          else lines), watch)
        self.engine_seconds += time.monotonic() - start
        self.engine_runs += len(missing)
        if status == 130:
            raise KeyboardInterrupt
        if status != 0:
            print(f"Some runs of {directory} failed; their particles count as not "
                  "accepted. See its joblog and logs/.", file=sys.stderr)

    # -- what the runs say -----------------------------------------------------

    def particle_values(self, directory, count):
        """count particles x targets: each particle's simulated value of
        each target (NaN where a run lacks it)."""
        finished = self.finished(directory)
        values = np.full((count, len(self.targets)), math.nan)
        days = self.target_days
        for arm in self.arms:
            mine = [(j, t) for j, t in enumerate(self.targets) if t.arm == arm.name]
            if not mine:
                continue
            arm_dir = os.path.join(directory, arm.folder)
            per_particle = {}
            for run, row in finished[arm.name]:
                per_particle.setdefault(run.index, []).append((run, row))
            for k, runs in per_particle.items():
                if any(row is None for _, row in runs):
                    continue
                series = []
                for run, row in runs:
                    v = run_values(arm_dir, run, row, days, self.steps_per_day, carry=False)
                    series.append(v)
                if any(v is None for v in series):
                    continue
                for j, target in mine:
                    values[k - 1, j] = self.target_value(target, arm, arm_dir, runs, series)
        return values

    def target_value(self, target, arm, arm_dir, runs, series):
        if target.output in CLASSES:
            classes = [classify(row, past_clearance=True) for _, row in runs]
            return classes.count(target.output) / len(classes)
        if target.output == REACTIVATED:
            hits = 0
            for run, _ in runs:
                try:
                    j = judge(run_dir(arm_dir, run), run.seed, self.programs, self.params,
                              run.sets, arm.ats, since=arm.since)
                except (StatisticsError, SweepError) as e:
                    print(f"{run.name}: {e}", file=sys.stderr)
                    return math.nan
                hits += j.reactivated
            return hits / len(runs)
        d = self.target_days.index(target.day)
        if target.output == TCELL_SHARE:
            per_seed = []
            for v in series:
                t = sum(v[OUTPUT_INDEX[name], d] for name in T_CELLS)
                whole = t + v[OUTPUT_INDEX["macrophages"], d]
                per_seed.append(t / whole if whole > 0 else math.nan)
        else:
            per_seed = [v[OUTPUT_INDEX[target.output], d] for v in series]
        per_seed = np.array(per_seed, dtype=float)
        if np.any(np.isnan(per_seed)):
            return math.nan
        return float(np.median(per_seed))


def count_joblog(path):
    """The runs a GNU parallel job log has recorded."""
    try:
        with open(path, encoding="utf-8") as f:
            return max(0, sum(1 for _ in f) - 1)
    except OSError:
        return 0


def joblog_times(directory):
    """(sum of the runs' times, first start to last end) of a batch's job
    log; NaN without one (Slurm)."""
    path = os.path.join(directory, "joblog")
    try:
        with open(path, encoding="utf-8") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
    except OSError:
        return math.nan, math.nan
    starts, ends, total = [], [], 0.0
    for row in rows:
        try:
            start, took = float(row["Starttime"]), float(row["JobRuntime"])
        except (KeyError, TypeError, ValueError):
            continue
        starts.append(start)
        ends.append(start + took)
        total += took
    if not starts:
        return math.nan, math.nan
    return total, max(ends) - min(starts)


def minutes_text(seconds):
    if not math.isfinite(seconds):
        return "unknown"
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 5400:
        return f"{seconds / 60:.0f} min"
    return f"{seconds / 3600:.1f} h"


class Progress:
    """One updating line on a terminal (a line per batch elsewhere):
    generation, runs done of runs due, acceptance rate, time left."""

    def __init__(self, calibration):
        self.c = calibration
        self.tty = sys.stderr.isatty()
        self.generation = 0
        self.due = 0
        self.done = 0
        self.rate = math.nan

    def show(self, batch_done=0, batch_due=0, final=False):
        c = self.c
        done = self.done + batch_done
        runs_so_far = c.engine_runs + batch_done
        per_run = (c.engine_seconds / c.engine_runs) if c.engine_runs else math.nan
        left = per_run * max(0, self.due - done) if runs_so_far else math.nan
        rate = "" if math.isnan(self.rate) else f", acceptance {self.rate:.2f}"
        line = (f"generation {self.generation}: runs {done} of about {self.due}{rate}, "
                f"about {minutes_text(left)} left")
        if self.tty:
            print("\r" + line.ljust(78), end="\n" if final else "", file=sys.stderr, flush=True)
        elif final:
            print(line, file=sys.stderr, flush=True)


def batch_size(needed, accepted, proposed, particles, last_rate):
    """How many particles the next batch proposes: enough to be accepted at
    the acceptance rate seen so far, between what is still needed and four
    times the population."""
    if needed <= 0:
        return 0
    rate = accepted / proposed if proposed and accepted else last_rate
    if not rate or math.isnan(rate):
        return particles
    return int(min(max(needed, math.ceil(needed / rate)), 4 * particles))


def run_generation(cal, g, epsilon, last, progress):
    """Proposes, runs and judges batches until the generation has its
    particles (or the proposals run out); returns the Generation."""
    n = cal.args.particles
    zs, ds, vs = [], [], []
    proposed = outside = runs = 0
    run_seconds = wall = 0.0
    last_rate = last.acceptance if last is not None else 1.0
    batch = 0
    while len(zs) < n:
        if proposed >= MOST_PROPOSALS * n:
            break
        size = batch_size(n - len(zs), len(zs), proposed, n, last_rate)
        z, seeds, out = cal.propose(g, batch, size, last)
        directory = cal.batch_dir(g, batch)
        tasks, lines = cal.write_batch(directory, z, seeds)
        rate = len(zs) / proposed if proposed else last_rate
        progress.generation = g
        progress.rate = rate if g else math.nan
        progress.due = runs + (math.ceil((n - len(zs)) / rate) if rate else size) * \
            cal.runs_per_particle
        progress.done = runs
        cal.run_batch(directory, tasks, lines, lambda done, due: progress.show(done, due))
        values = cal.particle_values(directory, size)
        for k in range(size):
            d = distance(cal.targets, values[k])
            accepted = math.isfinite(d) and d <= epsilon and len(zs) < n
            if accepted:
                zs.append(z[k])
                ds.append(d)
                vs.append(values[k])
            cal.tried.append((g, batch, k + 1, z[k], values[k], d, accepted))
        write_particles(cal)
        proposed += size
        outside += out
        runs += size * cal.runs_per_particle
        took, span = joblog_times(directory)
        run_seconds += took
        wall += span
        batch += 1
    progress.done = runs
    progress.due = runs
    progress.show(final=True)
    z = np.array(zs).reshape(-1, len(cal.prior))
    if last is None:
        weights = np.full(len(z), 1.0 / len(z)) if len(z) else np.array([])
    elif len(z):
        weights = abc.next_weights(z, last.z, last.weights, last.kernel)
    else:
        weights = np.array([])
    generation = Generation(epsilon, z, weights, np.array(ds), np.array(vs).reshape(
        -1, len(cal.targets)), proposed, outside, runs, run_seconds, wall, len(zs) == n)
    if len(z):
        generation.kernel = abc.kernel_covariance(z, weights, cal.prior)
    return generation


def write_particles(cal):
    """particles.csv: every particle that ran, its value of each target
    (the median over its seeds, or the share of its seeds) and its
    distance; accepted 1 when its generation kept it."""
    path = os.path.join(cal.out, "particles.csv")
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["generation", "batch", "particle"] + cal.prior.names
                        + [t.column for t in cal.targets] + ["distance", "accepted"])
        for g, batch, k, z, values, d, accepted in cal.tried:
            writer.writerow([g, batch, k] + cal.prior.texts(np.array([z]))[0]
                            + [f"{v:.6g}" for v in values] + [f"{d:.6g}", int(accepted)])


def write_posterior(cal, generations):
    names = cal.prior.names
    path = os.path.join(cal.out, "posterior.csv")
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["generation", "particle"] + names + ["weight", "distance"])
        for g, gen in enumerate(generations):
            for k, (texts, w, d) in enumerate(zip(cal.prior.texts(gen.z) if len(gen.z) else [],
                                                  gen.weights, gen.distances), start=1):
                # In full: the file's weights give the same medians as the run's.
                writer.writerow([g, k] + texts + [f"{w:.17g}", f"{d:.17g}"])
    path = os.path.join(cal.out, "generations.csv")
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["generation", "epsilon", "particles", "proposed", "outside_prior",
                         "runs", "acceptance_rate", "ess", "run_seconds", "wall_seconds"])
        for g, gen in enumerate(generations):
            ess = abc.effective_sample_size(gen.weights) if len(gen.weights) else math.nan
            writer.writerow([g, f"{gen.epsilon:.6g}", len(gen.z), gen.proposed, gen.outside,
                             gen.runs, f"{gen.acceptance:.4g}", f"{ess:.4g}",
                             f"{gen.run_seconds:.0f}", f"{gen.wall_seconds:.0f}"])


def summary(cal, gen, truth):
    """Per parameter: the weighted median, the 90 % credible interval, the
    prior's range (and the truth, when given)."""
    values = cal.prior.values(gen.z)
    rows = []
    for j, r in enumerate(cal.prior.ranges):
        v = values[:, j]
        median = abc.weighted_quantile(v, gen.weights, 0.5)
        low = abc.weighted_quantile(v, gen.weights, 0.05)
        high = abc.weighted_quantile(v, gen.weights, 0.95)
        rows.append((r, median, low, high, truth.get(r.name)))
    return rows


def write_calibrated(params, out, assignments):
    """The parameter file with each GROUP.attribute set to its value, the
    rest of the file as it was (comments and layout kept). The attribute
    must stand in exactly one element named GROUP."""
    with open(params, encoding="utf-8") as f:
        text = f.read()
    for name, value in assignments:
        group, _, attribute = name.partition(".")
        tag = re.compile(r"<" + re.escape(group) + r"\b[^>]*>", re.S)
        attr = re.compile(r"(\s" + re.escape(attribute) + r"\s*=\s*)(\"[^\"]*\"|'[^']*')")
        hits = [(m, a) for m in tag.finditer(text) for a in [attr.search(m.group(0))] if a]
        if len(hits) != 1:
            fail(f"calibrated.xml: {name} stands in {len(hits)} elements of "
                 f"'{params}', not one; the file is not written")
        m, a = hits[0]
        start = m.start() + a.start(2)
        end = m.start() + a.end(2)
        text = text[:start] + f'"{value}"' + text[end:]
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


def parse_truth(texts, prior):
    truth = {}
    for text in texts or []:
        name, sep, value = text.partition("=")
        if not sep or name not in prior.names:
            fail(f"--truth expects GROUP.attribute=VALUE of a --prior parameter: '{text}'")
        try:
            truth[name] = float(value)
        except ValueError:
            fail(f"--truth {name}: '{value}' is not a number")
    return truth


def calibrate(args):
    if args.particles < 2:
        fail("--particles must be at least 2")
    if args.seeds_per_particle < 1:
        fail("--seeds-per-particle must be at least 1")
    if not 0 < args.quantile < 1:
        fail("--quantile must lie between 0 and 1")
    if args.generations is not None and args.generations < 1:
        fail("--generations must be at least 1")
    if args.final_epsilon is not None and args.final_epsilon < 0:
        fail("--final-epsilon must not be negative")
    if args.days < 1:
        fail("--days must be at least 1")
    if args.jobs is not None and args.jobs < 1:
        fail("--jobs must be at least 1")
    if not os.path.isfile(args.params):
        fail(f"Failed to open file '{args.params}'.")
    if not os.access(args.runner, os.X_OK):
        fail(f"granuloma-run not found at '{args.runner}' (give --runner)")
    if not args.prior:
        fail("give at least one --prior GROUP.attribute=LOW:HIGH[:log]")
    ranges = [parse_range(text, "--prior") for text in args.prior]
    if len({r.name for r in ranges}) != len(ranges):
        fail("--prior: the same parameter twice")
    arms = [Arm(PLAIN, [])] + [parse_arm(text) for text in args.arm]
    if len({a.name for a in arms}) != len(arms):
        fail("--arm: the same name twice")
    targets = read_targets(args.targets, args.days, [a.name for a in arms[1:]])
    # Arms no target asks about are not run.
    used = {t.arm for t in targets}
    arms = [a for a in arms if a.name in used]
    if args.generations is None and args.final_epsilon is None:
        args.generations = 5
    runner = Runner(args.runner, args.params)
    for arm in arms:
        check_ats(runner, arm.ats)
    find_integers(runner, ranges)
    check_ranges(runner, ranges, [], [at for arm in arms for at in arm.ats])
    prior = abc.Prior(ranges)
    truth = parse_truth(args.truth, prior)
    if args.engine == "slurm":
        engines.check_slurm_options(args, os.path.abspath(args.out))
    args.dry_run = False
    args.wait = True
    cal = Calibration(args, prior, targets, arms, Programs(args.runner))
    cal.write_definition()
    print(f"Calibrating {len(prior)} parameters to {len(targets)} targets: "
          f"{args.particles} particles, {args.seeds_per_particle} seeds each"
          + (f", arms {', '.join(a.name for a in arms if a.name)}" if len(arms) > 1 else "")
          + f"; {cal.out}", file=sys.stderr)

    progress = Progress(cal)
    generations = []
    last = None
    reason = "the generations asked for were run"
    g = 0
    while args.generations is None or g < args.generations:
        if last is None:
            epsilon = math.inf
        else:
            epsilon = abc.next_epsilon(last.distances, args.quantile, args.final_epsilon)
        gen = run_generation(cal, g, epsilon, last, progress)
        if not gen.complete:
            reason = (f"generation {g} accepted {len(gen.z)} of {args.particles} particles "
                      f"after {gen.proposed} proposals; the last whole generation stands")
            print(reason, file=sys.stderr)
            break
        generations.append(gen)
        last = gen
        write_posterior(cal, generations)
        ess = abc.effective_sample_size(gen.weights)
        print(f"generation {g}: tolerance {gen.epsilon:.4g}, acceptance {gen.acceptance:.3f}, "
              f"ESS {ess:.1f}, {gen.runs} runs", file=sys.stderr)
        g += 1
        if args.final_epsilon is not None and epsilon <= args.final_epsilon:
            reason = f"the tolerance reached --final-epsilon {args.final_epsilon:g}"
            break
        if epsilon == 0:
            reason = "the tolerance reached 0: every particle meets every target"
            break
    if not generations:
        fail("not even generation 0 has its particles: see the runs' logs")
    final = generations[-1]
    rows = summary(cal, final, truth)
    print(f"Stopped: {reason}. Generation {len(generations) - 1}, tolerance "
          f"{final.epsilon:.4g}:", file=sys.stderr)
    for r, median, low, high, true in rows:
        text = (f"  {r.name}: median {median:.6g}, 90 % interval {low:.6g} to {high:.6g} "
                f"(prior {r.bounds[0]} to {r.bounds[1]}{', log' if r.log else ''})")
        if true is not None:
            text += f"; truth {true:g} " + ("inside" if low <= true <= high else "OUTSIDE")
        print(text, file=sys.stderr)
    calibrated = os.path.join(cal.out, "calibrated.xml")
    write_calibrated(args.params, calibrated,
                     [(r.name, repr(median) if not r.integer else str(int(median)))
                      for r, median, _, _, _ in rows])
    message = Runner(args.runner, calibrated).check([])
    if message:
        fail(f"'{calibrated}' is refused by granuloma-run: {message}")
    pictures.posterior(os.path.join(cal.out, "posterior.png"), prior, cal.prior.values(final.z),
                       final.weights, truth, rows,
                       f"generation {len(generations) - 1}, tolerance {final.epsilon:.3g}, "
                       f"{len(final.z)} particles x {args.seeds_per_particle} seeds")
    pictures.predictive(os.path.join(cal.out, "predictive.png"), targets, final.values,
                        f"generation {len(generations) - 1}: each particle's value (median "
                        f"over its {args.seeds_per_particle} seeds)")
    for name in ("posterior.csv", "particles.csv", "generations.csv", "posterior.png",
                 "predictive.png", "calibrated.xml"):
        print(f"-> {os.path.join(cal.out, name)}", file=sys.stderr)
    return 0
