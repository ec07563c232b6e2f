#!/bin/bash
# granuloma-sweep on a real Slurm: a one-node cluster started here (and
# stopped on every exit), the small sweep as an array job, one task that
# fails and is resubmitted alone, and the collected runs equal to those of
# the same sweep through GNU parallel; a replicates sweep and a Latin
# hypercube as array jobs.
# Usage: granuloma-sweep-slurm_test.sh SWEEP RUNNER PARAMS
set -euo pipefail
sweep=$1
runner=$2
params=$3
here=$(dirname "$0")
source "$here/sweeptest.sh"
source "$here/slurmnode.sh"

# Exit status 77: CTest counts the test as skipped and shows this reason.
if [[ $(id -u) -ne 0 ]]; then
    echo "Skipped: the one-node test Slurm runs its daemons as root (SlurmUser=root); run this test as root." >&2
    exit 77
fi
node=$work/node
test_cleanup() { slurm_node_stop "$node"; }
slurm_node_start "$node"

# The reference: the same sweep through GNU parallel.
small_sweep "$work/parallel" --jobs 2 >/dev/null 2>&1 || fail "the parallel sweep failed"
"$sweep" collect "$work/parallel" 2>/dev/null || fail "collect of the parallel sweep failed"

# The runner, except that task 2 ((8, 2): seed by seed over the points 8, 32)
# fails while the file "fail" exists. Task 3 runs in the second array.
gate=$work/gate
mkdir -p "$gate"
ln -s "$(realpath "$runner")" "$gate/granuloma-run-real"
cat >"$gate/granuloma-run" <<'GATE'
#!/bin/bash
here=$(dirname "$0")
if [[ -f $here/fail && "$*" == *"--seed 2 "*"Mac.dCCL2=8 "* ]]; then
    echo "failing on purpose" >&2
    exit 3
fi
exec "$here/granuloma-run-real" "$@"
GATE
chmod +x "$gate/granuloma-run"
touch "$gate/fail"

out=$work/slurm
if "$sweep" "$params" --vary Mac.dCCL2=8,32 --seeds 1-2 --days 1 --out "$out" \
    --runner "$gate/granuloma-run" --engine slurm --wait --time 00:05:00 --mem 100M --array-size 3 \
    >"$work/submit.out" 2>&1; then
    fail "the array with a failing task reported success"
fi
# Four tasks in arrays of at most three: two array jobs.
expect_eq "array jobs submitted" "$(grep -c "Submitted batch job" "$work/submit.out")" 2
expect_eq "rows before the resubmission" \
    "$(tail -n +2 "$out/summary.csv" | cut -d, -f2,3 | sort | tr '\n' ' ')" \
    '"Mac.dCCL2=32",1 "Mac.dCCL2=32",2 "Mac.dCCL2=8",1 '
# Each task's log starts with its command line; the failed one says why.
for task in 0 1 2 3; do
    expect_eq "command line in the log of task $task" "$(head -1 "$out/logs/task-$task.out")" \
        "$(sed -n "$((task + 1))p" "$out/tasks.txt")"
done
grep -q "failing on purpose" "$out/logs/task-2.out" || fail "task 2 log: $(cat "$out/logs/task-2.out")"

# Resubmit the failed task alone.
rm "$gate/fail"
sbatch --wait --array=2 "$out/sweep.sbatch" >"$work/resubmit.out" 2>&1 ||
    fail "the resubmitted task failed: $(cat "$work/resubmit.out") $(cat "$out/logs/task-2.out")"
expect_eq "rows after the resubmission" "$(tail -n +2 "$out/summary.csv" | wc -l)" 4

"$sweep" collect "$out" 2>/dev/null || fail "collect of the Slurm sweep failed"
[[ -s $out/outcome-map.png ]] || fail "no outcome map from the Slurm sweep"
expect_eq "summary rows of Slurm and parallel" "$(sorted_rows "$out/summary.csv")" \
    "$(sorted_rows "$work/parallel/summary.csv")"
expect_file_eq "outcomes.csv of Slurm and parallel" "$out/outcomes.csv" "$(cat "$work/parallel/outcomes.csv")"
expect_file_eq "outcome-map.csv of Slurm and parallel" "$out/outcome-map.csv" \
    "$(cat "$work/parallel/outcome-map.csv")"

# A replicates sweep and a Latin hypercube as array jobs: every task writes its
# run's statistics and final state, the same files as through GNU parallel.
"$sweep" replicates "$params" --seeds 1-2 --days 1 --out "$work/rep-slurm" --runner "$runner" \
    --engine slurm --wait --time 00:05:00 --mem 100M >"$work/rep-slurm.out" 2>&1 ||
    fail "replicates through Slurm failed: $(cat "$work/rep-slurm.out")"
"$sweep" replicates "$params" --seeds 1-2 --days 1 --out "$work/rep-parallel" --runner "$runner" \
    >/dev/null 2>&1 || fail "replicates through parallel failed"
for seed in 1 2; do
    expect_file_eq "statistics of seed $seed through Slurm" "$work/rep-slurm/runs/s$seed/seed$seed.csv" \
        "$(cat "$work/rep-parallel/runs/s$seed/seed$seed.csv")"
    cmp -s "$work/rep-slurm/runs/s$seed/001d00h00m.state" "$work/rep-parallel/runs/s$seed/001d00h00m.state" ||
        fail "final state of seed $seed differs between Slurm and parallel"
done
"$sweep" collect "$work/rep-slurm" >/dev/null 2>&1 || fail "collect of the Slurm replicates failed"
[[ -s $work/rep-slurm/replicates.csv ]] || fail "no replicates.csv from the Slurm sweep"

"$sweep" "$params" --lhs 3 --range Tcell.probRec=0.01:0.5:log --replicates 1 --days 1 \
    --out "$work/lhs-slurm" --runner "$runner" --engine slurm --wait --time 00:05:00 --mem 100M \
    >"$work/lhs-slurm.out" 2>&1 || fail "LHS through Slurm failed: $(cat "$work/lhs-slurm.out")"
"$sweep" collect "$work/lhs-slurm" >"$work/lhs-collect.out" 2>&1 ||
    fail "collect of the Slurm LHS failed: $(cat "$work/lhs-collect.out")"
expect_eq "prcc.csv rows of the Slurm LHS" "$(tail -n +2 "$work/lhs-slurm/prcc.csv" | wc -l)" 9

# A calibration through Slurm, a batch at a time: the same particles, runs and
# posterior as the same calibration through GNU parallel.
printf 'output,day,arm,value,sd\nmacrophages,2,,60,10\n' >"$work/targets.csv"
for engine in slurm parallel; do
    "$sweep" calibrate "$params" --prior Tcell.probRec=0.01:0.5:log --prior Mac.dCCL2=4:40:log \
        --targets "$work/targets.csv" --particles 4 --generations 2 --seeds-per-particle 1 \
        --days 2 --runner "$runner" --engine "$engine" --time 00:05:00 --mem 100M \
        --out "$work/cal-$engine" >"$work/cal-$engine.out" 2>&1 ||
        fail "calibrate through $engine failed: $(cat "$work/cal-$engine.out")"
done
expect_eq "generations of the Slurm calibration" "$(tail -n +2 "$work/cal-slurm/generations.csv" | wc -l)" 2
expect_file_eq "posterior.csv of Slurm and parallel" "$work/cal-slurm/posterior.csv" \
    "$(cat "$work/cal-parallel/posterior.csv")"
grep -q "Submitted batch job" "$work/cal-slurm.out" || fail "the Slurm calibration submitted no job"

finish
