#!/bin/bash
# granuloma-sweep with GNU parallel: a small sweep, its interruption and
# restart, collect on a table with known outcomes, every run's files, a
# Latin hypercube and its PRCC, replicates, compare, the Slurm script it
# writes, and the checks of its arguments.
# Usage: granuloma-sweep_test.sh SWEEP RUNNER PARAMS
set -euo pipefail
sweep=$1
runner=$2
params=$3
source "$(dirname "$0")/sweeptest.sh"

# --- A small sweep: every (point, seed) once, then collect. -------------------
out=$work/small
small_sweep "$out" --jobs 2 >"$work/small.out" 2>"$work/small.err" || fail "small sweep failed: $(cat "$work/small.err")"
expect_eq "task list lines" "$(wc -l <"$out/tasks.txt")" 4
expect_eq "summary rows" "$(tail -n +2 "$out/summary.csv" | wc -l)" 4
expect_eq "summary header" "$(head -1 "$out/summary.csv")" \
    '"parameter file","set","seed","stop reason","final step","Ext. Mtb.","Int. Mtb.","Mac","Mg","Tgam","Tcyt","Treg","AreaTNF","NrCaseated","Outcome (1)","Outcome (2)"'
expect_eq "(point, seed) of the rows" \
    "$(tail -n +2 "$out/summary.csv" | cut -d, -f2,3 | sort | tr '\n' ' ')" \
    '"Mac.dCCL2=32",1 "Mac.dCCL2=32",2 "Mac.dCCL2=8",1 "Mac.dCCL2=8",2 '
expect_eq "successful runs in the job log" \
    "$(awk -F'\t' 'NR > 1 && $7 == 0' "$out/joblog" | wc -l)" 4

# Each job log line holds an ordinary granuloma-run command line: run by hand
# into another summary, it gives the sweep's row bit for bit.
command=$(awk -F'\t' 'NR > 1 && $9 ~ /--seed 2 / && $9 ~ /Mac.dCCL2=8 / { print $9 }' "$out/joblog")
[[ -n $command ]] || fail "no job log line for seed 2 at Mac.dCCL2=8"
by_hand=$work/by-hand.csv
eval "${command/"$out/summary.csv"/$by_hand}" >/dev/null
expect_eq "row of the run repeated by hand" "$(tail -1 "$by_hand")" \
    "$(grep -F '"Mac.dCCL2=8",2,' "$out/summary.csv")"

"$sweep" collect "$out" 2>"$work/collect.err" || fail "collect failed: $(cat "$work/collect.err")"
[[ -s $out/outcome-map.png ]] || fail "no outcome-map.png"
expect_eq "outcomes.csv lines" "$(wc -l <"$out/outcomes.csv")" 5
expect_eq "outcomes.csv order and class" "$(tail -n +2 "$out/outcomes.csv" | cut -d, -f1,4 | tr '\n' ' ')" \
    "8,1 8,2 32,1 32,2 "
# The fixture's bacteria are gone within the day: the test says clearance.
expect_eq "outcome of one-day runs" "$(tail -n +2 "$out/outcomes.csv" | awk -F, '{ print $NF }' | sort -u)" \
    clearance
# 2 of 2: Wilson interval (0.34238, 1); 0 of 2: (0, 0.65762).
expect_file_eq "outcome map" "$out/outcome-map.csv" \
    "Mac.dCCL2,runs,containment,containment low,containment high,dissemination,dissemination low,dissemination high,clearance,clearance low,clearance high
8,2,0,0,0.65762,0,0,0.65762,1,0.34238,1
32,2,0,0,0.65762,0,0,0.65762,1,0.34238,1"

# The same command again finds nothing to run.
small_sweep "$out" --jobs 2 >/dev/null 2>&1 || fail "repeated small sweep failed"
expect_eq "summary rows after repeating the sweep" "$(tail -n +2 "$out/summary.csv" | wc -l)" 4
# Another sweep into the same directory is refused.
if "$sweep" "$params" --vary Mac.dCCL2=9 --seeds 1 --days 1 --out "$out" --runner "$runner" \
    2>"$work/other.err"; then
    fail "another sweep into a used directory was accepted"
fi
grep -q "holds another sweep" "$work/other.err" || fail "refusal message: $(cat "$work/other.err")"

# --- Interrupted and started again: only the rest runs. -----------------------
# The runner behind a gate: every call is logged, and the run of the third
# task waits while the file "hold" exists, so the sweep can be interrupted
# at a known point.
gate=$work/gate
mkdir -p "$gate"
ln -s "$(realpath "$runner")" "$gate/granuloma-run-real"
cat >"$gate/granuloma-run" <<'GATE'
#!/bin/bash
here=$(dirname "$0")
echo "$*" >>"$here/calls"
if [[ -f $here/hold && "$*" == *"--seed 1 "*"Mac.dCCL2=8 "* ]]; then
    touch "$here/held"
    while [[ -f $here/hold ]]; do sleep 0.1; done
fi
exec "$here/granuloma-run-real" "$@"
GATE
chmod +x "$gate/granuloma-run"
# Tasks in order: (32, 1), (8, 1), (32, 2), (8, 2); one job at a time.
gated_sweep() {
    "$sweep" "$params" --vary Mac.dCCL2=32,8 --seeds 1-2 --days 1 --out "$work/gated" \
        --runner "$gate/granuloma-run" --jobs 1
}
touch "$gate/hold"
# In a session of its own (setsid does not fork here: a background job of a
# script leads no process group), so that it can be interrupted as a whole.
setsid "$sweep" "$params" --vary Mac.dCCL2=32,8 --seeds 1-2 --days 1 --out "$work/gated" \
    --runner "$gate/granuloma-run" --jobs 1 >"$work/gated1.out" 2>&1 &
leader=$!
for ((i = 0; i < 600; i++)); do
    [[ -e $gate/held ]] && break
    sleep 0.1
done
[[ -e $gate/held ]] || fail "the gated run never started"
# Interrupt as Ctrl-C would: the whole process group.
kill -INT -- "-$leader" 2>/dev/null || true
wait "$leader" || true
expect_eq "rows after the interruption" "$(tail -n +2 "$work/gated/summary.csv" | cut -d, -f2,3 | tr '\n' ' ')" \
    '"Mac.dCCL2=32",1 '
rm -f "$gate/hold"
gated_sweep >"$work/gated2.out" 2>&1 || fail "the restarted sweep failed: $(cat "$work/gated2.out")"
expect_eq "rows after the restart" \
    "$(tail -n +2 "$work/gated/summary.csv" | cut -d, -f2,3 | sort | tr '\n' ' ')" \
    '"Mac.dCCL2=32",1 "Mac.dCCL2=32",2 "Mac.dCCL2=8",1 "Mac.dCCL2=8",2 '
# The finished run did not run again; the interrupted one did. (Runs of 0
# steps are the sweep's checks of the values; --constants asks for the steps
# of a day.)
expect_eq "calls per task" "$(grep -v -e '--timesteps 0 ' -e '^--constants$' "$gate/calls" | sed 's/ --summary.*//' | sort | uniq -c | awk '{ print $1 }' | tr '\n' ' ')" \
    "1 2 1 1 "
expect_eq "gated rows equal the small sweep's" "$(sorted_rows "$work/gated/summary.csv" | cut -d, -f2-)" \
    "$(sorted_rows "$out/summary.csv" | cut -d, -f2-)"

# --- collect on a table with known outcomes. ----------------------------------
table=$work/table
mkdir -p "$table"
header=$(head -1 "$out/summary.csv")
row() { # row SET SEED STOP OUTCOME1
    echo "\"p.xml\",\"$1\",$2,\"$3\",100,0,0,0,0,0,0,0,0,0,\"$4\",\"None\""
}
{
    echo "$header"
    row "Tcell.probRec=0.01" 1 "time limit reached" "Containment"
    row "Tcell.probRec=0.01" 2 "time limit reached" "Containment?"
    row "Tcell.probRec=0.01" 3 "time limit reached" "Dissemination?"
    row "Tcell.probRec=0.01" 4 "bacteria cleared" "Containment"
    # The same run appended twice (repeated by hand) counts once.
    row "Tcell.probRec=0.01" 4 "bacteria cleared" "Containment"
    row "Tcell.probRec=0.001" 1 "time limit reached" "Dissemination"
    row "Tcell.probRec=0.1" 1 "time limit reached" "Clearance"
    row "Tcell.probRec=0.1" 2 "time limit reached" "None"
    for seed in 1 2 3; do
        row "Tcell.probRec=0.3" $seed "time limit reached" "Containment"
    done
} >"$table/summary.csv"
"$sweep" collect "$table" 2>"$work/table.err" || fail "collect of the table failed: $(cat "$work/table.err")"
grep -q "1 undecided" "$work/table.err" || fail "collect did not report the undecided run: $(cat "$work/table.err")"
# Wilson intervals, z = 1.959963984540054, computed with bc -l:
# 2 of 4 -> (0.150039, 0.849961); 1 of 4 -> (0.0455873, 0.699358);
# 1 of 1 -> (0.206549, 1); 0 of 1 -> (0, 0.793451); 1 of 2 -> (0.0945312, 0.905469);
# 0 of 2 -> (0, 0.65762); 3 of 3 -> (0.438503, 1); 0 of 3 -> (0, 0.561497).
expect_file_eq "outcome map of the table" "$table/outcome-map.csv" \
    "Tcell.probRec,runs,containment,containment low,containment high,dissemination,dissemination low,dissemination high,clearance,clearance low,clearance high
0.001,1,0,0,0.793451,1,0.206549,1,0,0,0.793451
0.01,4,0.5,0.150039,0.849961,0.25,0.0455873,0.699358,0.25,0.0455873,0.699358
0.1,2,0,0,0.65762,0,0,0.65762,0.5,0.0945312,0.905469
0.3,3,1,0.438503,1,0,0,0.561497,0,0,0.561497"
expect_eq "classes in outcomes.csv" "$(tail -n +2 "$table/outcomes.csv" | awk -F, '{ print $1 ":" $NF }' | tr '\n' ' ')" \
    "0.001:dissemination 0.01:containment 0.01:containment 0.01:dissemination 0.01:clearance 0.1:clearance 0.1:undecided 0.3:containment 0.3:containment 0.3:containment "

# Two parameters: a heat map per outcome.
heat=$work/heat
mkdir -p "$heat"
{
    echo "$header"
    row "Tcell.probRec=0.01;Mac.maxAge=100" 1 "time limit reached" "Containment"
    row "Tcell.probRec=0.01;Mac.maxAge=200" 1 "time limit reached" "Dissemination"
    row "Tcell.probRec=0.1;Mac.maxAge=100" 1 "bacteria cleared" "None"
    row "Tcell.probRec=0.1;Mac.maxAge=200" 1 "time limit reached" "Containment"
} >"$heat/summary.csv"
"$sweep" collect "$heat" 2>"$work/heat.err" || fail "collect of two parameters failed: $(cat "$work/heat.err")"
[[ -s $heat/outcome-map.png ]] || fail "no heat map"
expect_eq "two-parameter map rows" "$(cut -d, -f1-6 "$heat/outcome-map.csv" | tr '\n' ' ')" \
    "Tcell.probRec,Mac.maxAge,runs,containment,containment low,containment high 0.01,100,1,1,0.206549,1 0.01,200,1,0,0,0.793451 0.1,100,1,0,0,0.793451 0.1,200,1,1,0.206549,1 "

# --- Every run's statistics and final state. ----------------------------------
for run in point1-s1 point2-s1 point1-s2 point2-s2; do
    seed=${run##*-s}
    [[ -s $out/runs/$run/seed$seed.csv ]] || fail "no statistics file of $run"
    [[ -n $(find "$out/runs/$run" -name '*.state') ]] || fail "no final state of $run"
done
# point2 is Mac.dCCL2=32 (the order of the values given), seed 2. A day's
# steps are the runner's.
stepsPerDay=$("$runner" --constants | sed -n 's/^steps_per_day=//p')
expect_eq "statistics of point2-s2 hold one row per day and the stop" \
    "$(tail -n +2 "$out/runs/point2-s2/seed2.csv" | cut -d, -f1 | tr '\n' ' ')" \
    "$(grep -F '"Mac.dCCL2=32",2,' "$out/summary.csv" | cut -d, -f5 |
        awk -v d="$stepsPerDay" '{ for (t = d; t < $1; t += d) printf "%d ", t; printf "%d ", $1 }')"

# --- A Latin hypercube: 4 samples of 2 parameters, 2 seeds, 2 days. -----------
lhs=$work/lhs
lhs_sweep() {
    "$sweep" "$params" --lhs 4 --range Tcell.probRec=0.01:0.5:log --range Mac.maxAge=100:200 \
        --replicates 2 --days 2 --out "$lhs" --runner "$runner" --jobs 2
}
lhs_sweep >"$work/lhs.out" 2>&1 || fail "LHS sweep failed: $(cat "$work/lhs.out")"
expect_eq "samples.csv header" "$(head -1 "$lhs/samples.csv")" "sample,Tcell.probRec,Mac.maxAge"
expect_eq "samples" "$(tail -n +2 "$lhs/samples.csv" | cut -d, -f1 | tr '\n' ' ')" "1 2 3 4 "
# Mac.maxAge is an integer parameter (the runner refuses 100.5): whole values.
expect_eq "integer samples" "$(tail -n +2 "$lhs/samples.csv" | cut -d, -f3 | grep -cvx '[0-9]*')" 0
expect_eq "LHS summary rows" "$(tail -n +2 "$lhs/summary.csv" | wc -l)" 8
# Each summary row names its sample by its --set items.
expect_eq "summary rows of sample 3" \
    "$(grep -cF "\"$(sed -n 4p "$lhs/samples.csv" |
        awk -F, '{ printf "Tcell.probRec=%s;Mac.maxAge=%s", $2, $3 }')\"" "$lhs/summary.csv")" 2
for k in 1 2 3 4; do
    for seed in 1 2; do
        [[ -s $lhs/runs/sample$k-s$seed/seed$seed.csv ]] || fail "no statistics of sample $k seed $seed"
    done
done
grep -q '"kind": "lhs"' "$lhs/sweep.json" || fail "sweep.json: $(cat "$lhs/sweep.json")"
lhs_sweep >/dev/null 2>&1 || fail "repeated LHS sweep failed"
expect_eq "LHS summary rows after repeating the sweep" "$(tail -n +2 "$lhs/summary.csv" | wc -l)" 8
"$sweep" collect "$lhs" >"$work/lhs-collect.out" 2>&1 ||
    fail "collect of the LHS failed: $(cat "$work/lhs-collect.out")"
grep -q "have not finished" "$work/lhs-collect.out" && fail "collect missed runs: $(cat "$work/lhs-collect.out")"
expect_eq "prcc.csv header" "$(head -1 "$lhs/prcc.csv")" \
    "output,day,parameter,n,prcc,ci_low,ci_high,p_value,p_adjusted,significant"
grep -q "^Correction: Benjamini-Hochberg" "$work/lhs-collect.out" ||
    fail "collect did not name its correction: $(cat "$work/lhs-collect.out")"
# The runs of an LHS go on past clearance; those of a grid stop there.
expect_eq "LHS tasks past clearance" "$(grep -c -e '--past-clearance' "$lhs/tasks.txt")" 8
expect_eq "grid tasks past clearance" "$(grep -c -e '--past-clearance' "$out/tasks.txt")" 0
# 9 outputs x 1 day (the last: 2) x 2 parameters.
expect_eq "prcc.csv rows" "$(tail -n +2 "$lhs/prcc.csv" | wc -l)" 18
expect_eq "prcc.csv days" "$(tail -n +2 "$lhs/prcc.csv" | cut -d, -f2 | sort -u)" 2
for png in prcc-over-time prcc-living-extracellular-day2 prcc-intracellular-day2 prcc-treg-day2 \
    rank-scatter-living-day2 rank-scatter-tgam-day2; do
    expect_png "LHS picture" "$lhs/$png.png"
done

# --- eFAST: a search curve of 65 points for one parameter and one for the
# dummy, one resample, one seed, one day. -------------------------------------
efast=$work/efast
"$sweep" "$params" --efast 65 --range Mac.maxAge=100:200 --resamples 1 --replicates 1 --days 1 \
    --out "$efast" --runner "$runner" --jobs 2 >"$work/efast.out" 2>&1 ||
    fail "eFAST sweep failed: $(cat "$work/efast.out")"
expect_eq "eFAST samples" "$(tail -n +2 "$efast/samples.csv" | wc -l)" 130
expect_eq "eFAST summary rows" "$(tail -n +2 "$efast/summary.csv" | wc -l)" 130
"$sweep" collect "$efast" >"$work/efast-collect.out" 2>&1 ||
    fail "collect of the eFAST sweep failed: $(cat "$work/efast-collect.out")"
expect_eq "efast.csv parameters" "$(tail -n +2 "$efast/efast.csv" | cut -d, -f2,3 | sort -u | tr '\n' ' ')" \
    "1,Mac.maxAge 1,dummy "
grep -q "it needs at least 2 resamples" "$work/efast-collect.out" ||
    fail "collect did not say that one resample has no comparison: $(cat "$work/efast-collect.out")"
expect_png "eFAST picture" "$efast/efast-over-time.png"

# --- How many seeds: replicates, then collect. --------------------------------
rep=$work/rep
"$sweep" replicates "$params" --seeds 1-4 --days 2 --out "$rep" --runner "$runner" --jobs 2 \
    >"$work/rep.out" 2>&1 || fail "replicates sweep failed: $(cat "$work/rep.out")"
expect_eq "replicate runs" "$(ls "$rep/runs" | tr '\n' ' ')" "s1 s2 s3 s4 "
"$sweep" collect "$rep" >"$work/rep-collect.out" 2>"$work/rep-collect.err" ||
    fail "collect of the replicates failed: $(cat "$work/rep-collect.err")"
expect_eq "replicates.csv header" "$(head -1 "$rep/replicates.csv")" \
    "output,day,effect,pilot_runs,a,median_ratio,seeds_per_arm,power"
# 9 outputs at the last day, two effects each.
expect_eq "replicates.csv days and effects" \
    "$(tail -n +2 "$rep/replicates.csv" | cut -d, -f2,3 | sort | uniq -c | awk '{ print $1 "x" $2 }' | tr '\n' ' ')" \
    "9x2,A=0.64 9x2,A=0.71 "
expect_eq "replicates.txt is what collect printed" "$(cat "$rep/replicates.txt")" "$(cat "$work/rep-collect.out")"
expect_eq "replicate tasks past clearance" "$(grep -c -e '--past-clearance' "$rep/tasks.txt")" 4

# --- An intervention from day 1 in every run: the runner takes --at. ---------
atrep=$work/atrep
"$sweep" replicates "$params" --seeds 1-2 --days 2 --out "$atrep" --runner "$runner" --jobs 2 \
    --at 1:Mac.dTNF=0 >"$work/atrep.out" 2>&1 || fail "sweep with --at failed: $(cat "$work/atrep.out")"
expect_eq "summary rows name the intervention" \
    "$(tail -n +2 "$atrep/summary.csv" | grep -c ',"1:Mac.dTNF=0",')" 2
for seed in 1 2; do
    # Day 1 is the run without it; day 2 is not.
    expect_eq "day 1 of seed $seed" "$(sed -n 2p "$atrep/runs/s$seed/seed$seed.csv")" \
        "$(sed -n 2p "$rep/runs/s$seed/seed$seed.csv")"
    [[ $(sed -n 3p "$atrep/runs/s$seed/seed$seed.csv") != "$(sed -n 3p "$rep/runs/s$seed/seed$seed.csv")" ]] ||
        fail "day 2 of seed $seed is the run without the intervention"
done
"$sweep" collect "$atrep" >"$work/atrep-collect.out" 2>&1 ||
    fail "collect of the sweep with --at failed: $(cat "$work/atrep-collect.out")"

# --- Two arms side by side. ---------------------------------------------------
"$sweep" compare "$rep" "$out" --label seeds --label grid --out "$work/compare/arms" \
    >"$work/compare.out" 2>"$work/compare.err" || fail "compare failed: $(cat "$work/compare.err")"
expect_eq "compare's verdicts" \
    "$(head -2 "$work/compare.out" | sed -E 's/: [0-9]+ of ([0-9]+) reactivate from the whole run .*/: N of \1/' | tr '\n' ' ')" \
    "seeds: N of 4 grid: N of 4 "
expect_eq "compare rows" "$(tail -n +2 "$work/compare/arms.csv" | cut -d, -f1,3 | tr '\n' ' ')" \
    "seeds,1 seeds,2 seeds,3 seeds,4 grid,1 grid,1 grid,2 grid,2 "
expect_png "compare picture" "$work/compare/arms.png"
# Other seeds in the two arms: compared as sets, at their common last day.
expect_eq "compare: unpaired tests" "$(tail -n +2 "$work/compare/arms-stats.csv" | cut -d, -f4,5,12 | sort -u)" \
    "1,no,Mann-Whitney U"
expect_eq "compare: reactivation rows" "$(tail -n +2 "$work/compare/arms-reactivation.csv" | cut -d, -f1,2 | tr '\n' ' ')" \
    "seeds,4 grid,4 "
# A grid as both arms holds every seed twice: no pairs, compared as sets.
"$sweep" compare "$out" "$out" --label a --label b --out "$work/compare/grids" \
    >/dev/null 2>"$work/grids.err" || fail "compare of two grids failed: $(cat "$work/grids.err")"
expect_eq "compare of grids: unpaired" "$(tail -n +2 "$work/compare/grids-stats.csv" | cut -d, -f5 | sort -u)" no
# A sham experiment: the same runs as both arms. Paired seed by seed, every
# difference is 0 and nothing is significant.
"$sweep" compare "$atrep" "$atrep" --label control --label sham --out "$work/compare/sham" \
    >"$work/sham.out" 2>"$work/sham.err" || fail "sham compare failed: $(cat "$work/sham.err")"
expect_eq "sham: paired" "$(tail -n +2 "$work/compare/sham-stats.csv" | cut -d, -f5 | sort -u)" yes
expect_eq "sham: differences and intervals" \
    "$(tail -n +2 "$work/compare/sham-stats.csv" | cut -d, -f9-11 | sort -u)" "0,0,0"
expect_eq "sham: p-values and significance" \
    "$(tail -n +2 "$work/compare/sham-stats.csv" | cut -d, -f13,15 | sort -u)" "1,false"
grep -q "^sham: [0-9]* of 2 reactivate from day 1 on" "$work/sham.out" ||
    fail "sham compare did not judge from the intervention day: $(cat "$work/sham.out")"
expect_png "sham picture" "$work/compare/sham.png"

# --- The Slurm job script, written but not submitted. -------------------------
slurm=$work/slurm
small_sweep "$slurm" --engine slurm --dry-run --time 00:10:00 --mem 200M >"$work/slurm.out" 2>&1 ||
    fail "slurm dry run failed: $(cat "$work/slurm.out")"
script=$slurm/sweep.sbatch
for line in "#SBATCH --array=0-3" "#SBATCH --time=00:10:00" "#SBATCH --mem=200M" \
    "#SBATCH --output=$slurm/logs/slurm-%A_%a.out"; do
    grep -qxF -- "$line" "$script" || fail "sbatch script lacks '$line'"
done
bash -n "$script" || fail "the sbatch script is no valid bash"
grep -qxF "sbatch $script" "$work/slurm.out" || fail "dry run did not print the sbatch command: $(cat "$work/slurm.out")"
[[ ! -e $slurm/summary.csv ]] || fail "the dry run ran something"
# A task runs its line of the task list into its log, which starts with it;
# the offset of a later array shifts the task.
(cd "$work" && SLURM_ARRAY_TASK_ID=1 GRANULOMA_SWEEP_OFFSET=1 bash "$script") ||
    fail "task 2 failed: $(cat "$slurm/logs/task-2.out")"
expect_eq "task 2 prints its command line" "$(head -1 "$slurm/logs/task-2.out")" "$(sed -n 3p "$slurm/tasks.txt")"
expect_eq "task 2 appended its row" "$(tail -n +2 "$slurm/summary.csv" | cut -d, -f2,3)" '"Mac.dCCL2=8",2'
if SLURM_ARRAY_TASK_ID=0 GRANULOMA_SWEEP_OFFSET='a[$(touch $work/injected)]' bash "$script" 2>/dev/null; then
    fail "a task ran with an offset that is no number"
fi
[[ ! -e $work/injected ]] || fail "the offset was evaluated as code"
# More tasks than --array-size: several arrays, each with its offset.
small_sweep "$work/chunks" --engine slurm --dry-run --array-size 3 >"$work/chunks.out" 2>"$work/chunks.err" ||
    fail "chunked dry run failed: $(cat "$work/chunks.err")"
expect_eq "chunked submissions" "$(cat "$work/chunks.out")" \
    "sbatch $work/chunks/sweep.sbatch
GRANULOMA_SWEEP_OFFSET=3 sbatch --array=0-0 $work/chunks/sweep.sbatch"

# --- Arguments that must be refused, before anything runs. --------------------
refused() { # refused MESSAGE_PART ARGS...
    local expected=$1
    shift
    local dir=$work/refused
    rm -rf "$dir"
    if "$sweep" "$@" --out "$dir" --runner "$runner" >"$work/refused.out" 2>&1; then
        fail "accepted: $*"
    elif ! grep -qF -- "$expected" "$work/refused.out"; then
        fail "'$*': message '$(cat "$work/refused.out")' lacks '$expected'"
    fi
    [[ ! -e $dir/tasks.txt ]] || fail "'$*' wrote a task list"
}
refused "is not a number" "$params" --vary 'Mac.dCCL2=1;touch x' --seeds 1
refused "is not a number" "$params" --vary 'Mac.dCCL2=$(reboot)' --seeds 1
refused "GROUP.attribute" "$params" --vary 'Mac=1' --seeds 1
# Names and values pass granuloma-run's own checks before any task is written.
refused "--vary Tcell.probRec=2: Value of attribute 'Tcell/@probRec' must be in the range [0,1]" \
    "$params" --vary Tcell.probRec=0.5,2 --seeds 1
refused "--vary Tcell.probRecc=0.5: Unknown parameter 'Tcell.probRecc'" \
    "$params" --vary Mac.dCCL2=1 --vary Tcell.probRecc=0.5 --seeds 1
refused "one or two parameters" "$params" --vary Mac.dCCL2=1 --vary Mac.dCCL5=1 --vary Mac.dTNF=1 --seeds 1
refused "the same parameter twice" "$params" --vary Mac.dCCL2=1 --vary Mac.dCCL2=2 --seeds 1
refused "--seeds" "$params" --vary Mac.dCCL2=1 --seeds 1-x
refused "is empty" "$params" --vary Mac.dCCL2=1 --seeds 5-2
refused "--test1" "$params" --vary Mac.dCCL2=1 --seeds 1 --test1 'm,1,144;ls'
refused "Failed to open file" /nonexistent.xml --vary Mac.dCCL2=1 --seeds 1
refused "--time" "$params" --vary Mac.dCCL2=1 --seeds 1 --engine slurm --time '1:00
#SBATCH --uid=0'
refused "--mem" "$params" --vary Mac.dCCL2=1 --seeds 1 --engine slurm --mem '1G --x'
# A range whose end the runner refuses: one line naming the range and the
# runner's message, and no run.
refused "--range Tcell.probRec=0.5:2: Tcell.probRec=2 is refused: Value of attribute 'Tcell/@probRec' must be in the range [0,1]" \
    "$params" --lhs 4 --range Mac.maxAge=100:200 --range Tcell.probRec=0.5:2 --replicates 1
expect_eq "lines of the refusal" "$(wc -l <"$work/refused.out")" 1
[[ ! -e $work/refused/summary.csv ]] || fail "a refused range ran something"
refused "Unknown parameter 'Tcell.probRecc'" "$params" --lhs 4 --range Tcell.probRecc=0.1:0.2 --replicates 1
refused "--at 1:Tcell.probRec=2: Value of attribute 'Tcell/@probRec' must be in the range [0,1]" \
    "$params" --vary Mac.dCCL2=1 --seeds 1 --at 1:Tcell.probRec=2
refused "--lhs and --vary exclude each other" "$params" --lhs 4 --range Mac.maxAge=100:200 \
    --vary Mac.dCCL2=1 --replicates 1
refused "must be below HIGH" "$params" --lhs 4 --range Mac.maxAge=200:100 --replicates 1

finish
