"""The engines that run a sweep's task list: GNU parallel on this machine
(job log, resume) or a Slurm job array (one task per line of the list)."""

import os
import re
import shlex
import shutil
import subprocess
import sys

from .plan import fail

SLURM_TIME = re.compile(r"^(\d+-)?\d+(:\d+){0,2}$")
SLURM_MEM = re.compile(r"^\d+[KMGT]?$")
SLURM_WORD = re.compile(r"^[A-Za-z0-9_.-]+$")
# Slurm reads #SBATCH lines without a shell: a path there must not need quoting.
PLAIN_PATH = re.compile(r"^[A-Za-z0-9_./+:-]+$")


def run_parallel(args, out_dir, tasks, count, watch=None):
    if shutil.which("parallel") is None:
        fail("GNU parallel is not installed (Debian package 'parallel')")
    command = ["parallel", "--jobs", str(args.jobs) if args.jobs else "100%",
               # Below other work on a shared machine (none: parallel's own).
               *(["--nice", str(args.nice)] if getattr(args, "nice", None) else []),
               "--joblog", os.path.join(out_dir, "joblog"),
               # Runs that finished are skipped, failed ones run again.
               "--resume-failed",
               "--results", os.path.join(out_dir, "logs", "{#}") + os.sep,
               "--arg-file", tasks]
    if sys.stderr.isatty() and watch is None:
        command.insert(1, "--bar")
    if watch is None:
        print(f"{count} runs; job log: {os.path.join(out_dir, 'joblog')}", file=sys.stderr)
    if args.dry_run:
        print(" ".join(shlex.quote(w) for w in command))
        return 0
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    try:
        status = _wait(process, watch)
    except KeyboardInterrupt:
        # parallel got the same signal from the terminal and stops its jobs.
        process.wait()
        print("Interrupted; the same command runs what is missing.", file=sys.stderr)
        return 130
    if status != 0:
        # parallel's status counts the failed runs up to 100; 101 and above
        # mean more, or that parallel itself was stopped.
        what = f"{status} run(s) failed" if status <= 100 else f"parallel ended with status {status}"
        print(f"{what}; see {os.path.join(out_dir, 'joblog')}. "
              "The same command runs what is missing.", file=sys.stderr)
        return 1
    return 0


def _wait(process, watch):
    """The process's status; watch (if given) is called every second until
    it ends, to show progress."""
    if watch is None:
        return process.wait()
    while True:
        try:
            return process.wait(timeout=1)
        except subprocess.TimeoutExpired:
            watch()


def check_slurm_options(args, out_dir):
    for value, pattern, option in ((args.time, SLURM_TIME, "--time"),
                                   (args.mem, SLURM_MEM, "--mem")):
        if not pattern.fullmatch(value):
            fail(f"{option}: '{value}' is not a Slurm {option[2:]} value")
    if args.partition and not SLURM_WORD.fullmatch(args.partition):
        fail(f"--partition: '{args.partition}' is not a partition name")
    if not PLAIN_PATH.fullmatch(out_dir):
        fail(f"--engine slurm: the output directory '{out_dir}' must not contain blanks or "
             "special characters (Slurm reads it from an #SBATCH line)")


def slurm_script(args, out_dir, tasks, count):
    """The job-array script. Task index = array index + GRANULOMA_SWEEP_OFFSET
    (from the submitting environment, 0 by default): Slurm caps array indices
    (MaxArraySize, 1001 by default), so a long task list goes out as several
    arrays of at most --array-size tasks, each with its offset."""
    script = os.path.join(out_dir, "sweep.sbatch")
    size = min(count, args.array_size)
    lines = ["#!/bin/bash",
             "# One granuloma-run per array task: task i runs line i+1 of the task list",
             "# and writes logs/task-i.out, which starts with that command line.",
             "# Options given to sbatch override the #SBATCH lines. Resubmit task I with",
             f"#   sbatch --array=I {script}                          (I < {size})",
             f"#   GRANULOMA_SWEEP_OFFSET=I sbatch --array=0 {script}   (any I)",
             "#SBATCH --job-name=granuloma-sweep",
             f"#SBATCH --array=0-{size - 1}",
             f"#SBATCH --time={args.time}",
             f"#SBATCH --mem={args.mem}",
             "#SBATCH --ntasks=1",
             "#SBATCH --cpus-per-task=1",
             # Slurm's own messages, should the script not even start.
             f"#SBATCH --output={os.path.join(out_dir, 'logs', 'slurm-%A_%a.out')}"]
    if args.partition:
        lines.append(f"#SBATCH --partition={args.partition}")
    lines += ["set -euo pipefail",
              f"tasks={shlex.quote(tasks)}",
              f"logs={shlex.quote(os.path.join(out_dir, 'logs'))}",
              'offset=${GRANULOMA_SWEEP_OFFSET:-0}',
              '# A number only: bash would evaluate any text in the arithmetic below.',
              'if [[ ! $offset =~ ^[0-9]+$ ]]; then',
              '    echo "GRANULOMA_SWEEP_OFFSET must be a number, not \'$offset\'" >&2',
              "    exit 1",
              "fi",
              'task=$((SLURM_ARRAY_TASK_ID + offset))',
              'exec >"$logs/task-$task.out" 2>&1',
              'line=$(sed -n "$((task + 1))p" "$tasks")',
              'if [[ -z $line ]]; then',
              '    echo "No task $task in $tasks" >&2',
              "    exit 1",
              "fi",
              'printf "%s\\n" "$line"',
              "# Every word of the line was quoted when the list was written.",
              'eval "$line"',
              ""]
    return "\n".join(lines)


def run_slurm(args, out_dir, tasks, count):
    script = os.path.join(out_dir, "sweep.sbatch")
    with open(script, "w", encoding="utf-8") as f:
        f.write(slurm_script(args, out_dir, tasks, count))
    os.chmod(script, 0o755)
    submissions = []
    for offset in range(0, count, args.array_size):
        size = min(args.array_size, count - offset)
        command = ["sbatch"] + (["--wait"] if args.wait else [])
        if offset or size < min(count, args.array_size):
            command.append(f"--array=0-{size - 1}")
        submissions.append((offset, command + [script]))
    print(f"{count} array tasks in {len(submissions)} array job(s); script: {script}",
          file=sys.stderr)
    if args.dry_run:
        for offset, command in submissions:
            prefix = f"GRANULOMA_SWEEP_OFFSET={offset} " if offset else ""
            print(prefix + " ".join(shlex.quote(w) for w in command))
        return 0
    if shutil.which("sbatch") is None:
        fail("sbatch is not installed (Debian package 'slurm-client')")
    # All arrays at once; with --wait each sbatch returns when its array ends.
    processes = [subprocess.Popen(command,
                                  env=dict(os.environ, GRANULOMA_SWEEP_OFFSET=str(offset)))
                 for offset, command in submissions]
    statuses = [p.wait() for p in processes]
    if any(statuses):
        print(f"sbatch ended with status {max(statuses)}; see {os.path.join(out_dir, 'logs')}",
              file=sys.stderr)
        return 1
    return 0


def run(args, out_dir, tasks, count, watch=None):
    """Runs the task list on the engine of --engine; watch: called every
    second while GNU parallel runs (no progress bar of its own then)."""
    if args.engine == "slurm":
        return run_slurm(args, out_dir, tasks, count)
    return run_parallel(args, out_dir, tasks, count, watch)
