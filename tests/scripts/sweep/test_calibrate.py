"""The calibration (ABC-SMC): its pieces against independent computations,
the targets file's checks, and whole calibrations on a stand-in simulator
whose posterior is known, driven through the same code as real runs (task
lists on GNU parallel, statistics files, summary rows)."""

import csv
import math
import os
import subprocess
import sys

import numpy as np
import pytest
from scipy import stats as scipy_stats

from conftest import FAKE_CONSTANTS, STAT_COLUMNS, SUMMARY_COLUMNS, DATA
from granuloma_sweep import abc, calibrate, pictures
from granuloma_sweep.plan import Range, SweepError
from granuloma_sweep.targets import Target, distance, read_targets

SWEEP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                      os.pardir, os.pardir, "scripts", "granuloma-sweep"))


# ---------------------------------------------------------------------------
# The pieces


def test_prior_scales_and_integers():
    prior = abc.Prior([Range("A.lin", 2.0, 4.0), Range("A.log", 0.01, 1.0, log=True),
                       Range("A.intInt", 2, 10, integer=True)])
    assert np.allclose(prior.low, [2.0, -2.0, 2.0])
    assert np.allclose(prior.high, [4.0, 0.0, 11.0])
    z = np.array([[3.0, -1.0, 10.99], [2.0, -2.0, 2.0]])
    assert np.allclose(prior.values(z), [[3.0, 0.1, 10.0], [2.0, 0.01, 2.0]])
    assert prior.texts(z)[0][2] == "10"
    assert list(prior.contains(np.array([[3.0, -1.0, 11.0], [3.0, -1.0, 10.5],
                                         [4.5, -1.0, 5.0]]))) == [False, True, False]
    # Each integer of the range equally likely under the prior.
    draws = prior.values(prior.draw(np.random.default_rng(3), 90000))[:, 2]
    counts = np.array([np.count_nonzero(draws == k) for k in range(2, 11)])
    assert counts.sum() == 90000
    assert scipy_stats.chisquare(counts).pvalue > 0.001


def test_weights_against_an_independent_mixture():
    rng = np.random.default_rng(5)
    old = rng.normal(size=(7, 2))
    old_w = rng.uniform(0.5, 2.0, size=7)
    new = rng.normal(size=(4, 2))
    cov = np.array([[0.8, 0.2], [0.2, 0.5]])
    w = abc.next_weights(new, old, old_w, cov)
    reference = np.array([1.0 / sum(wj / old_w.sum() * scipy_stats.multivariate_normal.pdf(
        x, mean=xj, cov=cov) for xj, wj in zip(old, old_w)) for x in new])
    assert np.allclose(w, reference / reference.sum())
    assert math.isclose(w.sum(), 1.0)


def test_weighted_statistics():
    z = np.array([[0.0, 1.0], [2.0, 3.0], [4.0, 1.0]])
    w = np.array([1.0, 2.0, 1.0])
    # numpy's population covariance with the same weights, computed apart.
    assert np.allclose(abc.weighted_covariance(z, w), np.cov(z.T, aweights=w, bias=True))
    assert abc.effective_sample_size([1, 1, 1, 1]) == pytest.approx(4.0)
    assert abc.effective_sample_size([1, 0, 0, 0]) == pytest.approx(1.0)
    assert abc.weighted_quantile([3.0, 1.0, 2.0], [1, 1, 1], 0.5) == 2.0
    assert abc.weighted_quantile([1.0, 2.0, 3.0], [1, 1, 10], 0.5) == 3.0
    assert abc.next_epsilon([1, 2, 3, 4, 5], 0.5) == 3.0
    assert abc.next_epsilon([1, 2, 3, 4, 5], 0.5, final=3.5) == 3.5


def test_moves_stay_inside_the_prior():
    prior = abc.Prior([Range("A.x", 0.0, 1.0), Range("A.y", 0.0, 1.0)])
    z = np.array([[0.01, 0.99], [0.5, 0.5]])
    moved, outside = abc.perturb(np.random.default_rng(2), z, [1, 1],
                                 np.diag([0.04, 0.04]), prior, 500)
    assert moved.shape == (500, 2)
    assert prior.contains(moved).all()
    assert outside > 0


def test_distances():
    inside = Target(2, "living", 10, "", low=10, high=20)
    assert inside.distance(15) == 0
    assert inside.distance(25) == pytest.approx(0.5)
    assert inside.distance(5) == pytest.approx(0.5)
    value = Target(3, "area", 10, "", value=100, sd=20)
    assert value.distance(60) == pytest.approx(2.0)
    assert distance([inside, value], [25, 60]) == pytest.approx(math.hypot(0.5, 2.0))
    assert distance([inside, value], [15, math.nan]) == math.inf


@pytest.mark.parametrize("values,target,top", [
    # Loads from 0 to 10^5 against 10 to 1,000: a log scale, up to the largest.
    ([0, 0, 150, 2.9e5], Target(2, "living", 100, "", low=10, high=1000), 2.9e5),
    # Fewer than three decades: linear.
    ([3000, 4200, 5100], Target(2, "area", 60, "", value=4956, sd=1641), 0.0),
    # Shares of seeds: linear.
    ([0, 0.5, 1], Target(2, "reactivated", 200, "tnf", low=0.5, high=1), 0.0),
    # A target's own range can span the decades when the values do not.
    ([0, 0, 0], Target(2, "living", 100, "", low=1, high=5000), 5000.0),
    # Below zero (a sd band): linear.
    ([1, 2e4], Target(2, "living", 100, "", value=10, sd=20), 0.0),
])
def test_predictive_panels_of_counts_use_a_log_scale(values, target, top):
    assert pictures.counts_over_decades(values + [math.nan], target) == top


TARGET_FILES = [
    ("output,day,arm,low,high\nliving,10,,1,5\n", None),
    ("output,day,arm,value,sd\nliving,10,,1,5\ntcell-share,20,tnf,0.3,0.1\n", None),
    ("output,day,arm,low,high,value,sd\nliving,10,,1,5,,\narea,10,,,,3,1\n", None),
    ("output,day,arm,low,high\nbacteria,10,,1,5\n", "row 2: unknown output 'bacteria'"),
    ("output,day,arm,low,high\nliving,10,,1,5\nliving,201,,1,5\n",
     "row 3: day 201 lies outside the runs' days 1 to 200"),
    ("output,day,arm,low,high\nliving,0,,1,5\n", "row 2: day 0 lies outside"),
    ("output,day,arm,low,high\nliving,10,noT,1,5\n", "row 2: arm 'noT' is not given"),
    ("output,day,arm,low,high\nliving,10,,5,1\n", "row 2: the range 5 to 1 is empty"),
    ("output,day,arm,value,sd\nliving,10,,5,0\n", "row 2: sd must be above 0"),
    ("output,day,arm,low,high\nclearance,100,,0.5,1\n",
     "row 2: clearance is judged at the end of a run: its day is the last, 200"),
    ("output,day,arm,low,high,value,sd\nliving,10,,1,5,3,1\n",
     "row 2: give low and high, or value and sd"),
    ("output,day,low,high\nliving,10,1,5\n", "the header must name output, day, arm"),
    ("output,day,arm,low,high\nliving,ten,,1,5\n", "row 2: day 'ten' is not a whole day"),
    ("output,day,arm,low,high\nliving,10,,one,5\n", "row 2: low 'one' is not a number"),
    ("output,day,arm,low,high\n", "no targets"),
]


@pytest.mark.parametrize("text,message", TARGET_FILES)
def test_target_files(tmp_path, text, message):
    path = tmp_path / "targets.csv"
    path.write_text(text)
    if message is None:
        targets = read_targets(str(path), 200, ["tnf"])
        rows = [line for line in text.splitlines()[1:] if line]
        assert [t.row for t in targets] == list(range(2, 2 + len(rows)))
        assert [t.output for t in targets] == [line.split(",")[0] for line in rows]
    else:
        with pytest.raises(SweepError, match=message.replace("(", r"\(").replace(")", r"\)")):
            read_targets(str(path), 200, ["tnf"])


def test_arm_option():
    arm = calibrate.parse_arm("tnf:--at 100:Mac.dTNF=0 --at=100:Mg.dTNF=0")
    assert arm.name == "tnf" and arm.folder == "arm-tnf" and arm.since == 100
    assert arm.ats == ["100:Mac.dTNF=0", "100:Mg.dTNF=0"]
    for bad in ("tnf", "plain:--at 100:Mac.dTNF=0", "tnf:", "tnf:--at 100:Mac.dTNF=x",
                "a b:--at 1:A.b=1", "tnf:100:Mac.dTNF=0"):
        with pytest.raises(SweepError):
            calibrate.parse_arm(bad)


def test_calibrated_file_keeps_the_rest(tmp_path):
    out = tmp_path / "calibrated.xml"
    source = os.path.join(DATA, "default.xml")
    calibrate.write_calibrated(source, str(out), [("Tcell.probRec", "0.0123"),
                                                   ("GR.nrKillingsCaseation", "7")])
    before = open(source, encoding="utf-8").read().splitlines()
    after = out.read_text(encoding="utf-8").splitlines()
    changed = [(a, b) for a, b in zip(before, after) if a != b]
    assert len(before) == len(after) and len(changed) == 2
    assert 'probRec="0.0123"' in changed[0][1] + changed[1][1]
    assert 'nrKillingsCaseation="7"' in changed[0][1] + changed[1][1]
    # Tgam, Tcyt and Treg have a probRec of their own; only Tcell's changes.
    assert sum('probRec="0.0123"' in line for line in after) == 1
    with pytest.raises(SweepError, match="stands in 0 elements"):
        calibrate.write_calibrated(source, str(tmp_path / "x.xml"), [("Tcell.noSuch", "1")])


def test_calibrated_file_loads(runner, tmp_path):
    out = tmp_path / "calibrated.xml"
    calibrate.write_calibrated(os.path.join(DATA, "default.xml"), str(out),
                               [("Tcell.probRec", "0.0123"), ("Mac.dTNF", "3.5")])
    result = subprocess.run([runner, str(out), "--timesteps", "0"], capture_output=True,
                            text=True)
    assert result.returncode == 0, result.stderr


# ---------------------------------------------------------------------------
# Whole calibrations on a stand-in simulator

# The stand-in's living load: Model.theta plus a standard normal draw of its
# seed (Box-Muller in awk), the same on every day. Every run it makes is
# logged with its theta.
STANDIN = r"""#!/bin/bash
if [[ $1 == --constants ]]; then
    printf '%CONSTANTS%'
    exit 0
fi
params=$1; shift
seed=1 days=200 out= summary= steps= theta=0 sets= ats=
while (($#)); do
    case $1 in
        --seed) seed=$2; shift ;;
        --days) days=$2; shift ;;
        --timesteps) steps=$2; shift ;;
        -o) out=$2; shift ;;
        --summary) summary=$2; shift ;;
        --set) sets+="${sets:+;}$2"
               case $2 in Model.theta=*) theta=${2#*=} ;; esac
               shift ;;
        --at) ats+="${ats:+;}$2"; shift ;;
        --test1|--test2|--csv-interval|--state-interval) shift ;;
    esac
    shift
done
if [[ $steps == 0 ]]; then exit 0; fi
echo "$theta" >> %LOG%
awk -v seed="$seed" -v theta="$theta" -v days="$days" -v spd=%SPD% -v cols='%COLUMNS%' '
BEGIN {
    srand(seed); u1 = rand(); u2 = rand(); if (u1 < 1e-12) u1 = 1e-12
    y = theta + sqrt(-2 * log(u1)) * cos(6.283185307179586 * u2)
    n = split(cols, c, "|")
    line = ""
    for (i = 1; i <= n; i++) line = line (i > 1 ? "," : "") "\"" c[i] "\""
    print line
    for (d = 1; d <= days; d++) {
        line = ""
        for (i = 1; i <= n; i++) {
            v = 0
            if (c[i] == "time") v = d * spd
            else if (c[i] == "Ext. Mtb.") v = sprintf("%.17g", y)
            else if (c[i] == "Outcome (1)" || c[i] == "Outcome (2)") v = "None"
            else if (c[i] == "Meningitis") v = "no"
            line = line (i > 1 ? "," : "") v
        }
        print line
    }
}' > "$out/seed$seed.csv"
set_text=$sets${ats:+;}$ats
(
    flock 9
    if [[ ! -s $summary ]]; then echo '%SUMMARY%' > "$summary"; fi
    printf '"%s","%s",%s,"time limit reached",%s,0,0,0,0,0,0,0,0,0,"Containment","None"\n' \
        "$params" "$set_text" "$seed" $((days * %SPD%)) >> "$summary"
) 9>>"$summary.lock"
"""


@pytest.fixture
def standin(tmp_path):
    log = tmp_path / "standin-runs"
    program = tmp_path / "granuloma-run"
    consts = "".join(f"{name}={getattr(FAKE_CONSTANTS, name)}\\n"
                     for name in FAKE_CONSTANTS.__dataclass_fields__)
    text = (STANDIN.replace("%CONSTANTS%", consts).replace("%LOG%", str(log))
            .replace("%SPD%", str(FAKE_CONSTANTS.steps_per_day))
            .replace("%COLUMNS%", "|".join(STAT_COLUMNS))
            .replace("%SUMMARY%", ",".join(f'"{c}"' for c in SUMMARY_COLUMNS)))
    program.write_text(text)
    program.chmod(0o755)
    params = tmp_path / "params.xml"
    params.write_text('<Parameters>\n  <Model theta="0"/>\n</Parameters>\n')
    return str(program), str(params), log


def run_calibrate(program, params, out, targets, *extra):
    return subprocess.run([sys.executable, SWEEP, "calibrate", params, "--runner", program,
                           "--targets", targets, "--out", out, "--jobs", "2", *extra],
                          capture_output=True, text=True)


def read_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def last_generation(out):
    rows = read_rows(os.path.join(out, "posterior.csv"))
    last = max(int(r["generation"]) for r in rows)
    return [r for r in rows if int(r["generation"]) == last], rows


def logged(log):
    return [float(v) for v in log.read_text().split()] if log.exists() else []


def test_posterior_of_a_normal_mean(standin, tmp_path):
    """y = theta + N(0, 1), one seed per particle, a flat prior on [-5, 5)
    and the target 2 +- 1 (distance |y - 2|): the ABC posterior at tolerance
    e is the normal posterior N(2, 1) convolved with a uniform kernel of
    half-width e, mean 2 and variance 1 + e^2 / 3 (e = 0.4 at the end).
    With 100 particles the weighted mean lies within 0.35 of 2 and the
    weighted sd within 25 % of the exact one: three standard errors of a
    mean (1 / sqrt(ESS)) and of an sd (1 / sqrt(2 ESS)) at an effective
    sample size of 75."""
    program, params, log = standin
    targets = tmp_path / "targets.csv"
    targets.write_text("output,day,arm,value,sd\nliving,5,,2,1\n")
    out = str(tmp_path / "cal")
    result = run_calibrate(program, params, out, str(targets), "--prior", "Model.theta=-5:5",
                           "--particles", "100", "--seeds-per-particle", "1", "--days", "5",
                           "--final-epsilon", "0.4")
    assert result.returncode == 0, result.stderr
    final, rows = last_generation(out)
    assert len(final) == 100
    theta = np.array([float(r["Model.theta"]) for r in final])
    w = np.array([float(r["weight"]) for r in final])
    for g in {int(r["generation"]) for r in rows}:
        assert math.isclose(sum(float(r["weight"]) for r in rows if int(r["generation"]) == g),
                            1.0, rel_tol=1e-4)
    mean = float(np.sum(w * theta))
    sd = math.sqrt(float(np.sum(w * (theta - mean) ** 2)))
    exact_sd = math.sqrt(1 + 0.4 ** 2 / 3)
    assert abs(mean - 2.0) < 0.35, (mean, sd)
    assert abs(sd / exact_sd - 1) < 0.25, (mean, sd)
    generations = read_rows(os.path.join(out, "generations.csv"))
    assert float(generations[-1]["ess"]) > 75
    assert float(generations[-1]["epsilon"]) == pytest.approx(0.4)
    eps = [float(g["epsilon"]) for g in generations]
    assert eps[0] == math.inf and all(a > b for a, b in zip(eps[1:], eps[2:]))
    # Every particle's run was logged: as many runs as the generations say.
    assert len(logged(log)) == sum(int(g["runs"]) for g in generations)
    # particles.csv: every particle that ran, accepted or not, with its value
    # and its distance to the target; the accepted ones are the posterior's.
    tried = read_rows(os.path.join(out, "particles.csv"))
    for g, gen in enumerate(generations):
        mine = [r for r in tried if int(r["generation"]) == g]
        assert len(mine) == int(gen["proposed"])
        kept = [r for r in mine if r["accepted"] == "1"]
        assert len(kept) == 100
        # The first 100 within the tolerance, in the order they ran.
        within = [r for r in mine if float(r["distance"]) <= float(gen["epsilon"])]
        assert within[:100] == kept
        posterior = [r for r in rows if int(r["generation"]) == g]
        assert sorted(float(r["distance"]) for r in kept) == pytest.approx(
            sorted(float(r["distance"]) for r in posterior), rel=1e-5)
    for r in tried:
        assert float(r["distance"]) == pytest.approx(abs(float(r["living@5"]) - 2), abs=1e-5)
    assert "Model.theta: median" in result.stderr
    calibrated = open(os.path.join(out, "calibrated.xml")).read()
    median = abc.weighted_quantile(theta, w, 0.5)
    assert f'theta="{median!r}"' in calibrated
    for picture in ("posterior.png", "predictive.png"):
        assert os.path.getsize(os.path.join(out, picture)) > 10000


def test_moves_outside_the_prior_are_never_run(standin, tmp_path):
    """A target at the prior's upper end: many moves leave the prior; none
    is run."""
    program, params, log = standin
    targets = tmp_path / "targets.csv"
    targets.write_text("output,day,arm,low,high\nliving,3,,3.4,3.9\n")
    out = str(tmp_path / "cal")
    result = run_calibrate(program, params, out, str(targets), "--prior", "Model.theta=0:4",
                           "--particles", "30", "--seeds-per-particle", "1", "--days", "3",
                           "--generations", "3", "--truth", "Model.theta=3.7")
    assert result.returncode == 0, result.stderr
    generations = read_rows(os.path.join(out, "generations.csv"))
    assert sum(int(g["outside_prior"]) for g in generations) > 0
    ran = logged(log)
    assert ran and min(ran) >= 0 and max(ran) < 4
    assert "truth 3.7" in result.stderr


def test_resume_runs_only_what_is_missing(standin, tmp_path):
    """An interrupted calibration (runs of its last batch without a summary
    row or job log entry) runs just those again and ends where an
    uninterrupted one ends; more generations asked for run only the new
    ones."""
    program, params, log = standin
    targets = tmp_path / "targets.csv"
    targets.write_text("output,day,arm,value,sd\nliving,2,,1,0.5\n")
    out = str(tmp_path / "cal")
    options = ["--prior", "Model.theta=-5:5", "--particles", "20", "--seeds-per-particle", "2",
               "--days", "2"]
    result = run_calibrate(program, params, out, str(targets), *options, "--generations", "3")
    assert result.returncode == 0, result.stderr
    first = open(os.path.join(out, "posterior.csv")).read()
    runs_first = len(logged(log))

    # The same command again: nothing runs.
    result = run_calibrate(program, params, out, str(targets), *options, "--generations", "3")
    assert result.returncode == 0, result.stderr
    assert len(logged(log)) == runs_first
    assert open(os.path.join(out, "posterior.csv")).read() == first

    # Take away 5 runs of generation 2's first batch, as an interruption would.
    batch = os.path.join(out, "gen2", "batch0")
    summary = os.path.join(batch, "plain", "summary.csv")
    lines = open(summary).read().splitlines(keepends=True)
    open(summary, "w").write("".join(lines[:-5]))
    joblog = os.path.join(batch, "joblog")
    jobs = open(joblog).read().splitlines(keepends=True)
    lost = {row["seed"] for row in csv.DictReader(lines[:1] + lines[-5:])}
    kept = [line for line in jobs if line.split("--seed ")[-1].split()[0] not in lost]
    assert len(kept) == len(jobs) - 5
    open(joblog, "w").write("".join(kept))
    result = run_calibrate(program, params, out, str(targets), *options, "--generations", "3")
    assert result.returncode == 0, result.stderr
    assert len(logged(log)) == runs_first + 5
    assert open(os.path.join(out, "posterior.csv")).read() == first

    # One generation more: only its runs.
    result = run_calibrate(program, params, out, str(targets), *options, "--generations", "4")
    assert result.returncode == 0, result.stderr
    generations = read_rows(os.path.join(out, "generations.csv"))
    assert len(generations) == 4
    assert len(logged(log)) == runs_first + 5 + int(generations[3]["runs"])
    assert open(os.path.join(out, "posterior.csv")).read().startswith(first)


def test_refusals_before_anything_runs(standin, tmp_path):
    program, params, log = standin
    targets = tmp_path / "targets.csv"
    targets.write_text("output,day,arm,value,sd\nliving,2,tnf,1,0.5\n")
    out = str(tmp_path / "cal")
    result = run_calibrate(program, params, out, str(targets), "--prior", "Model.theta=-5:5",
                           "--days", "2")
    assert result.returncode == 1
    assert "row 2: arm 'tnf' is not given" in result.stderr
    result = run_calibrate(program, params, out, str(targets), "--prior", "Model.theta=5:-5",
                           "--days", "2", "--arm", "tnf:--at 1:Model.theta=0")
    assert result.returncode == 1
    assert "--prior Model.theta: LOW (5) must be below HIGH (-5)" in result.stderr
    assert not log.exists()
    # Another calibration in the same folder is refused.
    targets.write_text("output,day,arm,value,sd\nliving,2,,1,0.5\n")
    options = ["--prior", "Model.theta=-5:5", "--particles", "4", "--seeds-per-particle", "1",
               "--days", "2", "--generations", "1"]
    assert run_calibrate(program, params, out, str(targets), *options).returncode == 0
    options[3] = "5"
    result = run_calibrate(program, params, out, str(targets), *options)
    assert result.returncode == 1
    assert "holds another calibration (its particles differ)" in result.stderr
