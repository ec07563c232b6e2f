"""Planning: Latin hypercube samples, the command lines of the runs, the
parsing of ranges and --at, and the checks with the runner before any run."""

import json
import math
import os
import shlex

import numpy as np
import pytest
from conftest import FAKE_CONSTANTS

from granuloma_sweep import cli
from granuloma_sweep.plan import (Range, SweepError, grid_runs, lhs_samples, parse_at,
                                  parse_range, replicate_runs, sample_runs, scale, task_lines,
                                  value_text)


def unit_position(values, r):
    """Where values lie in [0, 1) of the range, in the sampled (uniform or
    log10) space."""
    if r.log:
        return (np.log10(values) - math.log10(r.low)) / (math.log10(r.high) - math.log10(r.low))
    return (values - r.low) / (r.high - r.low)


def test_every_stratum_of_every_range_holds_one_sample():
    ranges = [Range("A.a", 0.5, 2.5), Range("B.b", 1e-4, 1e-1, log=True),
              Range("C.c", -3.0, 7.0)]
    n = 17
    samples = np.array(lhs_samples(ranges, n, seed=4), dtype=float)
    for j, r in enumerate(ranges):
        u = unit_position(samples[:, j], r)
        assert np.all((u >= 0) & (u < 1)), r.name
        strata = np.floor(u * n).astype(int)
        assert sorted(strata) == list(range(n)), r.name


def test_log_range_spreads_over_decades():
    # Uniform in log10: as many samples in each decade of 1e-4..1e-1.
    r = Range("B.b", 1e-4, 1e-1, log=True)
    values = np.array(lhs_samples([r], 30, seed=2), dtype=float)[:, 0]
    assert [int(np.sum((values >= 10.0 ** e) & (values < 10.0 ** (e + 1))))
            for e in (-4, -3, -2)] == [10, 10, 10]


@pytest.mark.parametrize("r, n, share", [
    # Every integer of 2..10 as likely, the ends included (rounding gave the
    # ends half the share of the others).
    (Range("GR.nrKillingsCaseation", 2, 10, integer=True), 1600,
     {k: 1 / 9 for k in range(2, 11)}),
    # Bounds with fractions: the integers 2, 3 and 4 within them.
    (Range("Mac.maxInt", 1.2, 4.7, integer=True), 40, {2: 1 / 3, 3: 1 / 3, 4: 1 / 3}),
    # In log10: k as likely as log10((k + 1) / k) of the decade 1..10.
    (Range("Mac.xInt", 1, 9, log=True, integer=True), 1600,
     {k: math.log10((k + 1) / k) for k in range(1, 10)}),
])
def test_integer_parameters_take_each_integer_with_its_share(r, n, share):
    texts = [row[0] for row in lhs_samples([r], n, seed=1)]
    assert all(t.isdigit() for t in texts), texts
    counts = {k: texts.count(str(k)) for k in share}
    assert sum(counts.values()) == n, counts
    # A Latin hypercube puts one sample in each of n strata: an integer owning
    # a share s of [0, 1) holds the samples of the s * n strata within it and
    # perhaps those of the two it cuts, so fewer than 2 from s * n.
    for k, s in share.items():
        assert abs(counts[k] - s * n) < 2, (r.name, k, counts)


def test_integer_ends_own_a_whole_interval():
    r = Range("X.x", 1.0, 5.0, integer=True)
    values = scale(np.array([[0.0], [0.1999], [0.2], [0.7999], [0.8], [0.999999]]), [r])
    assert list(values[:, 0]) == [1.0, 1.0, 2.0, 4.0, 5.0, 5.0]


def test_the_sampling_seed_decides_the_samples():
    ranges = [Range("A.a", 0.0, 1.0), Range("B.b", 1.0, 100.0, log=True)]
    assert lhs_samples(ranges, 8, seed=1) == lhs_samples(ranges, 8, seed=1)
    assert lhs_samples(ranges, 8, seed=1) != lhs_samples(ranges, 8, seed=2)


def test_values_on_the_command_line_read_back_to_the_same_double():
    ranges = [Range("A.a", 0.0, 1.0), Range("B.b", 1e-6, 1e-2, log=True)]
    unit = np.random.default_rng(5).random((20, 2))
    values = scale(unit, ranges)
    texts = [[value_text(v, False) for v in row] for row in values]
    assert [[float(t) for t in row] for row in texts] == values.tolist()


@pytest.mark.parametrize("text, message", [
    ("Tcell.probRec=0.1:0.1", "LOW (0.1) must be below HIGH (0.1)"),
    ("Tcell.probRec=0.5:0.1", "must be below HIGH"),
    ("Tcell.probRec=0:1:log", "a log range needs LOW > 0"),
    ("Tcell.probRec=-1:1:log", "a log range needs LOW > 0"),
    ("Tcell.probRec=0:1:lin", "LOW:HIGH[:log]"),
    ("Tcell.probRec=0:1:2", "LOW:HIGH[:log]"),
    ("Tcell.probRec=0", "LOW:HIGH[:log]"),
    ("probRec=0:1", "GROUP.attribute"),
    ("Tcell.probRec=0:$(reboot)", "is not a number"),
])
def test_range_errors(text, message):
    with pytest.raises(SweepError) as error:
        parse_range(text)
    assert message in str(error.value)
    assert "\n" not in str(error.value)


def test_range_forms():
    r = parse_range("GR.nrKillingsCaseation=2:10")
    assert (r.name, r.low, r.high, r.log) == ("GR.nrKillingsCaseation", 2.0, 10.0, False)
    r = parse_range("Tcell.probRec=1e-3:0.1:log")
    assert (r.low, r.high, r.log) == (1e-3, 0.1, True)


@pytest.mark.parametrize("text, ok", [
    ("100:Tcell.probRec=0.001", True),
    ("12.5:Mac.maxAge=100", True),
    ("Tcell.probRec=0.001", False),
    ("-1:Tcell.probRec=0.001", False),
    ("100:Tcell.probRec", False),
    ("100:Tcell.probRec=0.1;ls", False),
    ("x:Tcell.probRec=0.1", False),
])
def test_at_forms(text, ok):
    if ok:
        assert parse_at(text) == text
    else:
        with pytest.raises(SweepError, match="--at"):
            parse_at(text)


def test_task_lines_are_plain_runner_calls_with_their_own_directories():
    runs = sample_runs(["A.a", "B.b"], [["0.5", "3"], ["0.25", "7"]], [1, 2])
    lines = task_lines("/bin/run", "/p.xml", runs, "/out", 3, "m,1,6", None,
                       ["50:A.a=1", "60:B.b=2"], 6, 18)
    assert len(lines) == 4
    words = [shlex.split(line) for line in lines]
    for w, run in zip(words, runs):
        assert w[:2] == ["/bin/run", "/p.xml"]
        assert w[w.index("--seed") + 1] == str(run.seed)
        # Every --at goes to every run, after the run's own --set items.
        assert [w[i + 1] for i, x in enumerate(w) if x == "--at"] == ["50:A.a=1", "60:B.b=2"]
        assert [w[i + 1] for i, x in enumerate(w) if x == "--set"] == \
            [f"{n}={v}" for n, v in run.sets]
        assert w[w.index("--test1") + 1] == "m,1,6"
        assert w[w.index("--csv-interval") + 1] == "6"
        assert w[w.index("--state-interval") + 1] == "18"
        assert w[w.index("-o") + 1] == f"/out/runs/{run.name}"
        assert w[-2:] == ["--summary", "/out/summary.csv"]
    # Seed by seed over the samples.
    assert [r.name for r in runs] == ["sample1-s1", "sample2-s1", "sample1-s2", "sample2-s2"]
    # The key that finds a run's summary row: its --set items and seed.
    assert runs[3].key == ("A.a=0.25;B.b=7", 2)


def test_run_names_and_keys_of_grids_and_replicates():
    runs = grid_runs([("A.a", ["1", "2"]), ("B.b", ["5"])], [3])
    assert [(r.name, r.key) for r in runs] == [("point1-s3", ("A.a=1;B.b=5", 3)),
                                               ("point2-s3", ("A.a=2;B.b=5", 3))]
    assert [(r.name, r.key) for r in replicate_runs([4, 9])] == [("s4", ("", 4)),
                                                                 ("s9", ("", 9))]


def sweep(fake_runner, tmp_path, *arguments):
    """granuloma-sweep with the fake runner, written but not run."""
    runner, params, _ = fake_runner
    out = tmp_path / "out"
    if arguments[0] == "replicates":
        argv = ["replicates", params, *arguments[1:]]
    else:
        argv = [params, *arguments]
    return cli.main(argv + ["--out", str(out), "--runner", runner, "--dry-run"]), out


@pytest.mark.parametrize("arguments", [
    ("--vary", "Mac.dCCL2=1,2", "--seeds", "1-2"),
    ("--lhs", "5", "--range", "Mac.dCCL2=1:2", "--range", "Mac.maxInt=1:9", "--replicates", "2"),
    ("replicates", "--seeds", "1-3"),
])
def test_every_kind_of_sweep_passes_at_to_every_run_and_checks_it(fake_runner, tmp_path,
                                                                   arguments):
    _, _, log = fake_runner
    status, out = sweep(fake_runner, tmp_path, *arguments, "--at", "20:Mac.dCCL2=4",
                        "--at", "30:Treg.probX=0")
    assert status == 0
    lines = (out / "tasks.txt").read_text().splitlines()
    assert lines
    for line in lines:
        w = shlex.split(line)
        assert [w[i + 1] for i, x in enumerate(w) if x == "--at"] == \
            ["20:Mac.dCCL2=4", "30:Treg.probX=0"]
        # granuloma-run writes into existing directories only.
        assert os.path.isdir(w[w.index("-o") + 1])
    definition = json.loads((out / "sweep.json").read_text())
    assert definition["at"] == ["20:Mac.dCCL2=4", "30:Treg.probX=0"]
    assert definition["runner"] == fake_runner[0]
    # A day is the runner's, not one written here: a row a day, the test
    # sampled every step and judged daily, one state at the end (200 days).
    spd = FAKE_CONSTANTS.steps_per_day
    for line in lines:
        w = shlex.split(line)
        assert w[w.index("--csv-interval") + 1] == str(spd)
        assert w[w.index("--test1") + 1] == f"m,1,{spd}"
        assert w[w.index("--state-interval") + 1] == str(200 * spd)
    # The runner saw each --at before any run.
    calls = log.read_text().splitlines()
    assert any("--timesteps 0" in c and "--at 20:Mac.dCCL2=4" in c for c in calls)


def test_a_refused_at_stops_the_sweep_before_anything_is_written(fake_runner, tmp_path,
                                                                 capsys):
    status, out = sweep(fake_runner, tmp_path, "--vary", "Mac.dCCL2=1", "--seeds", "1",
                        "--at", "20:Mac.dCCL2=BAD1")
    assert status == 1
    # parse_at lets no text through that is not a number, so the runner
    # never saw it; a value the runner refuses is named with its message.
    assert "--at 20:Mac.dCCL2: 'BAD1' is not a number" in capsys.readouterr().err
    assert not (out / "tasks.txt").exists()


@pytest.mark.parametrize("kind, option, past", [
    # Sweeps of samples and seeds measure every day: their runs go on past
    # clearance. A grid's outcome map counts clearance by the stop.
    (("--lhs", "4", "--range", "Mac.a=1:2", "--replicates", "1"), (), True),
    (("replicates", "--seeds", "1-2"), (), True),
    (("--vary", "Mac.a=1,2", "--seeds", "1"), (), False),
    (("--lhs", "4", "--range", "Mac.a=1:2", "--replicates", "1"), ("--stop-at-clearance",),
     False),
    (("--vary", "Mac.a=1,2", "--seeds", "1"), ("--past-clearance",), True),
])
def test_which_sweeps_go_on_past_clearance(fake_runner, tmp_path, kind, option, past):
    status, out = sweep(fake_runner, tmp_path, *kind, *option)
    assert status == 0
    lines = (out / "tasks.txt").read_text().splitlines()
    assert lines and all(("--past-clearance" in shlex.split(line)) == past for line in lines)
    assert json.loads((out / "sweep.json").read_text())["past_clearance"] is past


def test_past_and_stop_at_clearance_exclude_each_other(fake_runner, tmp_path, capsys):
    with pytest.raises(SystemExit):
        sweep(fake_runner, tmp_path, "replicates", "--seeds", "1", "--past-clearance",
              "--stop-at-clearance")
    assert "not allowed with argument" in capsys.readouterr().err


def test_lhs_sweep_files(fake_runner, tmp_path):
    status, out = sweep(fake_runner, tmp_path, "--lhs", "6", "--range", "Mac.dCCL2=1:100:log",
                        "--range", "Mac.maxInt=2:8", "--seeds", "3,5", "--lhs-seed", "9")
    assert status == 0
    rows = (out / "samples.csv").read_text().splitlines()
    assert rows[0] == "sample,Mac.dCCL2,Mac.maxInt"
    assert [r.split(",")[0] for r in rows[1:]] == ["1", "2", "3", "4", "5", "6"]
    # The runner's "must be an integer" made the second parameter integer.
    assert all(r.split(",")[2].isdigit() for r in rows[1:])
    definition = json.loads((out / "sweep.json").read_text())
    assert definition["kind"] == "lhs"
    assert definition["ranges"] == [
        {"name": "Mac.dCCL2", "low": 1.0, "high": 100.0, "log": True, "integer": False},
        {"name": "Mac.maxInt", "low": 2.0, "high": 8.0, "log": False, "integer": True}]
    assert (definition["lhs_seed"], definition["samples"], definition["seeds"]) == (9, 6, [3, 5])
    assert len((out / "tasks.txt").read_text().splitlines()) == 12


@pytest.mark.parametrize("arguments, message", [
    (("--lhs", "4", "--range", "Tcell.probRec=0.5:2", "--replicates", "1"),
     "--range Tcell.probRec=0.5:2: Tcell.probRec=2 is refused: Value of attribute "
     "'Tcell/@probRec' must be in the range [0,1]"),
    (("--lhs", "4", "--range", "Mac.a=1:2", "--vary", "Mac.b=1", "--replicates", "1"),
     "--lhs and --vary exclude each other"),
    (("--lhs", "0", "--range", "Mac.a=1:2", "--replicates", "1"), "--lhs: N must be at least 1"),
    (("--lhs", "4", "--replicates", "1"), "at least one --range"),
    (("--range", "Mac.a=1:2", "--seeds", "1"), "give --lhs N"),
    (("--lhs", "4", "--range", "Mac.a=1:2", "--range", "Mac.a=3:4", "--replicates", "1"),
     "the same parameter twice"),
    (("--lhs", "4", "--range", "Mac.a=1:2", "--replicates", "1", "--seeds", "1"),
     "not both"),
    (("--lhs", "4", "--range", "Mac.xInt=1.2:1.8", "--replicates", "1"), "holds no integer"),
    (("--lhs", "4", "--range", "Mac.a=BAD:1", "--replicates", "1"), "is not a number"),
])
def test_lhs_refusals_write_nothing(fake_runner, tmp_path, capsys, arguments, message):
    status, out = sweep(fake_runner, tmp_path, *arguments)
    assert status == 1
    err = capsys.readouterr().err.strip()
    assert message in err
    assert len(err.splitlines()) == 1, err
    assert not (out / "tasks.txt").exists()


def test_few_samples_warn(fake_runner, tmp_path, capsys):
    status, _ = sweep(fake_runner, tmp_path, "--lhs", "3", "--range", "Mac.a=1:2",
                      "--range", "Mac.b=1:2", "--replicates", "1")
    assert status == 0
    assert "warning: 3 samples for 2 parameters; a PRCC needs at least 4" in \
        capsys.readouterr().err


def test_every_sample_is_checked_with_all_its_values(fake_runner, tmp_path, capsys):
    # Each range alone passes; some samples together do not.
    ranges = [Range("Combo.a", 0.0, 1.0), Range("Combo.b", 0.0, 1.0)]
    samples = lhs_samples(ranges, 12, seed=1)
    first = next(k for k, (a, b) in enumerate(samples, start=1) if float(a) + float(b) > 1.5)
    a, b = samples[first - 1]
    status, out = sweep(fake_runner, tmp_path, "--lhs", "12", "--range", "Combo.a=0:1",
                        "--range", "Combo.b=0:1", "--replicates", "1")
    assert status == 1
    assert capsys.readouterr().err.strip() == (
        f"granuloma-sweep: sample {first} (Combo.a={a}, Combo.b={b}) is refused: "
        "Combo.a plus Combo.b must not exceed 1.5")
    assert not (out / "tasks.txt").exists()
