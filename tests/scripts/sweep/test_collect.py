"""collect and compare on sweep directories written by hand: summary rows
matched to their runs, PRCC tables, the number of replicates, the arms of
an experiment. The statistics follow the stand-in runner's day (its
--constants), so a day written into the package would show."""

import csv
import math
import os

import numpy as np
import pytest
from conftest import (FAKE_CONSTANTS, summary_row, write_definition, write_statistics,
                      write_summary)

from granuloma_sweep import cli
from granuloma_sweep.collect import classify, finished_runs, point_of, sample_values
from granuloma_sweep.plan import read_definition

PARAMS = "/data/p.xml"
SPD = FAKE_CONSTANTS.steps_per_day
PNG = b"\x89PNG\r\n\x1a\n"


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def is_png(path):
    with open(path, "rb") as f:
        return f.read(8) == PNG


def test_at_items_are_no_point_of_the_map():
    assert point_of("Tcell.probRec=0.01;Mac.maxAge=100;120:Tcell.probRec=0;5.5:GR.x=1") == \
        [("Tcell.probRec", "0.01"), ("Mac.maxAge", "100")]
    assert point_of("30:Mac.dCCL2=2") == []


def test_grid_collect_ignores_at_items(tmp_path):
    rows = [summary_row("p.xml", f"Tcell.probRec={v};100:Tcell.probRec=0", s, outcome=o)
            for v, s, o in (("0.01", 1, "Containment"), ("0.01", 2, "Dissemination"),
                            ("0.1", 1, "Containment"))]
    write_summary(tmp_path / "summary.csv", rows)
    assert cli.main(["collect", str(tmp_path)]) == 0
    with open(tmp_path / "outcome-map.csv", encoding="utf-8") as f:
        assert f.readline().startswith("Tcell.probRec,runs,")
    table = read_csv(tmp_path / "outcome-map.csv")
    assert [(r["Tcell.probRec"], r["runs"], r["containment"]) for r in table] == \
        [("0.01", "2", "0.5"), ("0.1", "1", "1")]
    assert is_png(tmp_path / "outcome-map.png")


@pytest.fixture
def lhs_sweep(tmp_path, fake_runner):
    """A Latin hypercube of 10 samples of A.a and B.b, seeds 1 and 2, 3 days,
    every run with an --at, made by the stand-in runner. Tgam rises with A.a,
    Mac with B.b; living extracellular bacteria are 5 in every run except
    sample 3 seed 2, which was cleared in day 2; sample 5 seed 1 has not
    finished."""
    directory = tmp_path / "lhs"
    a = [0.15, 0.85, 0.45, 0.05, 0.65, 0.35, 0.95, 0.25, 0.75, 0.55]
    b = [3.0, 7.0, 1.0, 9.0, 5.0, 2.0, 8.0, 6.0, 4.0, 0.5]
    write_definition(directory, {"kind": "lhs", "params": PARAMS, "seeds": [1, 2], "days": 3,
                                 "csv_interval": SPD, "ranges": [], "at": ["2:A.a=0"],
                                 "runner": fake_runner[0]})
    with open(directory / "samples.csv", "w", encoding="utf-8") as f:
        f.write("sample,A.a,B.b\n")
        for k, (x, y) in enumerate(zip(a, b), start=1):
            f.write(f"{k},{x!r},{y!r}\n")
    summary = []
    for seed in (1, 2):
        for k, (x, y) in enumerate(zip(a, b), start=1):
            run = directory / "runs" / f"sample{k}-s{seed}"
            os.makedirs(run)
            cleared = (k, seed) == (3, 2)
            steps = [SPD, SPD + 5] if cleared else [SPD, 2 * SPD, 3 * SPD]
            write_statistics(run / f"seed{seed}.csv", [
                {"time": t, "Tgam": 100 * x + seed, "Mac": 10 * y + t / SPD + seed,
                 "Ext. Mtb.": 0 if cleared and t == SPD + 5 else 5} for t in steps])
            if (k, seed) != (5, 1):
                summary.append(summary_row(PARAMS, f"A.a={x!r};B.b={y!r};2:A.a=0", seed,
                                           stop="bacteria cleared" if cleared
                                           else "time limit reached"))
    # A run by hand into the same summary, of another file: no run of the sweep.
    summary.append(summary_row("/other.xml", f"A.a={a[0]!r};B.b={b[0]!r}", 1))
    write_summary(directory / "summary.csv", summary)
    return directory


def prcc_rows(directory):
    return {(r["output"], int(r["day"]), r["parameter"]): r
            for r in read_csv(directory / "prcc.csv")}


def test_lhs_collect_writes_prcc_of_every_output(lhs_sweep, capsys):
    assert cli.main(["collect", str(lhs_sweep)]) == 0
    with open(lhs_sweep / "prcc.csv", encoding="utf-8") as f:
        assert f.readline().strip() == \
            "output,day,parameter,n,prcc,ci_low,ci_high,p_value,p_adjusted,significant"
    rows = prcc_rows(lhs_sweep)
    # Default days: every 10 up to the sweep's 3 days, and the last: day 3.
    assert {day for _, day, _ in rows} == {3}
    assert {o for o, _, _ in rows} == {"living-extracellular", "intracellular", "living",
                                       "caseated", "area", "macrophages", "tgam", "tcyt",
                                       "treg"}
    # Tgam is a monotone function of A.a alone: PRCC 1.
    tgam = rows[("tgam", 3, "A.a")]
    assert float(tgam["prcc"]) == pytest.approx(1.0)
    assert tgam["significant"] == "true"
    mac = rows[("macrophages", 3, "B.b")]
    assert float(mac["prcc"]) == pytest.approx(1.0)
    # Outputs that do not vary: undefined, not significant.
    for output in ("caseated", "treg", "intracellular"):
        for parameter in ("A.a", "B.b"):
            row = rows[(output, 3, parameter)]
            assert math.isnan(float(row["prcc"])) and row["significant"] == "false"
    # Every sample has a value at day 3, sample 5 from one seed.
    assert {r["n"] for r in rows.values()} == {"10"}
    captured = capsys.readouterr()
    assert "1 of 20 runs have not finished" in captured.err
    # The correction is named; so is the least |PRCC| that 10 samples of 2
    # parameters can call significant: t(0.975, 7) / sqrt(7 + t^2).
    assert "Correction: Benjamini-Hochberg false discovery rate q = 0.05 over the whole " \
        "table: 2 of 6 tests significant" in captured.out
    assert "At N = 10 samples and 2 parameters no |PRCC| below 0.67 can be significant" \
        in captured.out
    for name in ["prcc-over-time.png"] + [f"{kind}-{o}-day3.png" for o in
                                          ("living-extracellular", "tgam", "treg", "area")
                                          for kind in ("prcc", "rank-scatter")]:
        assert is_png(lhs_sweep / name), name
    outcomes = read_csv(lhs_sweep / "outcomes.csv")
    assert len(outcomes) == 19
    assert list(outcomes[0])[:3] == ["sample", "A.a", "B.b"]


def test_lhs_collect_carries_a_cleared_run_forward(lhs_sweep):
    assert cli.main(["collect", str(lhs_sweep), "--times", "1,2,3"]) == 0
    rows = prcc_rows(lhs_sweep)
    assert {day for _, day, _ in rows} == {1, 2, 3}
    # Day 1: 5 living extracellular bacteria in every run, no variation.
    assert math.isnan(float(rows[("living-extracellular", 1, "A.a")]["prcc"]))
    # Days 2 and 3: sample 3's cleared replicate counts as 0, so its mean
    # (2.5) is the lowest: the output varies. Left out instead, it would not.
    for day in (2, 3):
        assert not math.isnan(float(rows[("living-extracellular", day, "A.a")]["prcc"]))


@pytest.mark.parametrize("past_clearance, day2, day3", [
    # A sweep of runs that stop on clearance (or of an earlier version, with
    # no word on it): the cleared run's last row stands for the later days.
    (None, 0.0, 0.0),
    (False, 0.0, 0.0),
    # Runs that go on past clearance have rows of their own to their end;
    # a row missing there is no value, not the last one carried forward.
    (True, math.nan, math.nan),
])
def test_a_last_row_is_carried_forward_only_for_runs_that_stop_on_clearance(
        lhs_sweep, past_clearance, day2, day3):
    definition = read_definition(lhs_sweep)
    if past_clearance is not None:
        definition["past_clearance"] = past_clearance
    _, pairs = finished_runs(lhs_sweep, definition, report=False)
    values = sample_values(lhs_sweep, definition, pairs, 10, [1, 2, 3], SPD)
    # Sample 3, seed 2 (column 1): 5 living extracellular bacteria on day 1,
    # cleared 5 steps into day 2.
    np.testing.assert_array_equal(values[0, 2, 1, :], [5.0, day2, day3])
    # Its other seed ran to the end.
    np.testing.assert_array_equal(values[0, 2, 0, :], [5.0, 5.0, 5.0])


def test_runs_past_clearance_give_their_own_rows(lhs_sweep):
    definition = read_definition(lhs_sweep)
    definition["past_clearance"] = True
    run = lhs_sweep / "runs" / "sample3-s2"
    # The run went on after its bacteria were gone: macrophages came.
    write_statistics(run / "seed2.csv", [
        {"time": t, "Mac": 10 * t // SPD, "Ext. Mtb.": 5 if t == SPD else 0}
        for t in (SPD, 2 * SPD, 3 * SPD)])
    _, pairs = finished_runs(lhs_sweep, definition, report=False)
    values = sample_values(lhs_sweep, definition, pairs, 10, [1, 2, 3], SPD)
    np.testing.assert_array_equal(values[0, 2, 1, :], [5.0, 0.0, 0.0])
    np.testing.assert_array_equal(values[5, 2, 1, :], [10.0, 20.0, 30.0])


@pytest.mark.parametrize("stop, bacteria, label, past_clearance, expected", [
    ("bacteria cleared", (0, 0), "None", False, "clearance"),
    ("time limit reached", (0, 0), "Containment", False, "containment"),
    # Past clearance the run reaches its time limit; without bacteria at its
    # end it cleared them, whatever the test's last label.
    ("time limit reached", (0, 0), "Containment", True, "clearance"),
    ("time limit reached", (3, 0), "Containment?", True, "containment"),
    ("time limit reached", (0, 2), "Dissemination", True, "dissemination"),
])
def test_outcome_of_a_run(stop, bacteria, label, past_clearance, expected):
    row = summary_row(PARAMS, "", 1, stop=stop, outcome=label)
    row["Ext. Mtb."], row["Int. Mtb."] = (str(b) for b in bacteria)
    row["Outcome (1)"] = label
    assert classify(row, past_clearance) == expected


@pytest.mark.parametrize("correction", ["fdr", "bonferroni", "bonferroni-each"])
def test_lhs_collect_adjusts_by_the_correction_asked(lhs_sweep, capsys, correction):
    assert cli.main(["collect", str(lhs_sweep), "--times", "2,3",
                     "--correction", correction]) == 0
    rows = list(prcc_rows(lhs_sweep).values())
    defined = [r for r in rows if r["p_value"] != "nan"]
    assert all(r["p_adjusted"] == "nan" for r in rows if r["p_value"] == "nan")
    p = {id(r): float(r["p_value"]) for r in defined}
    m = len(defined)
    for r in defined:
        if correction == "bonferroni":
            expected = min(1.0, m * p[id(r)])
        elif correction == "bonferroni-each":
            family = [q for q in defined if (q["output"], q["day"]) == (r["output"], r["day"])]
            expected = min(1.0, len(family) * p[id(r)])
        else:
            # Benjamini-Hochberg: the least m p_j / rank_j over the p_j >= p_i.
            ordered = sorted(p.values())
            expected = min(1.0, min(m * q / sum(1 for v in ordered if v <= q)
                                    for q in ordered if q >= p[id(r)]))
        assert float(r["p_adjusted"]) == pytest.approx(expected, rel=1e-5), r
        assert r["significant"] == ("true" if float(r["p_adjusted"]) <= 0.05 else "false")
    assert "Correction: " + {"fdr": "Benjamini-Hochberg", "bonferroni": "Bonferroni over",
                             "bonferroni-each": "Bonferroni within"}[correction] \
        in capsys.readouterr().out


def test_lhs_collect_measures_the_seeds_share(lhs_sweep, capsys):
    assert cli.main(["collect", str(lhs_sweep)]) == 0
    rows = {r["output"]: r for r in read_csv(lhs_sweep / "replicates.csv")}
    # Tgam is 100 A.a + seed: two seeds one apart in each of 9 samples (the
    # 10th has one), so the variance within samples is 9 x 0.5 / (19 - 10).
    tgam = rows["tgam"]
    assert (tgam["samples"], float(tgam["var_within"])) == ("10", pytest.approx(0.5))
    assert float(tgam["icc"]) > 0.999 and tgam["seeds_needed"] == "1"
    # Living extracellular bacteria: 5 in every run but one (0): by hand,
    # MSW = 12.5 / 9, MSB = (2 (2.5 - 90/19)^2 + 17 (5 - 90/19)^2) / 9 below
    # it, so no variance between samples: no number of seeds helps.
    living = rows["living-extracellular"]
    assert float(living["var_within"]) == pytest.approx(12.5 / 9)
    assert (float(living["icc"]), living["seeds_needed"]) == (0.0, "none")
    assert rows["treg"]["icc"] == "nan"
    assert "tgam: ICC 1.00, seed share 0 %, 1 seed\n" in capsys.readouterr().out


@pytest.mark.parametrize("times, message", [
    ("0", "outside the sweep's days 1 to 3"),
    ("4", "outside the sweep's days 1 to 3"),
    ("1,x", "whole days"),
])
def test_lhs_collect_refuses_days_outside_the_sweep(lhs_sweep, capsys, times, message):
    assert cli.main(["collect", str(lhs_sweep), "--times", times]) == 1
    assert message in capsys.readouterr().err


def write_replicates(directory, runner, loads, meningitis=(), days=70, at=(), seeds=None,
                     mac=lambda seed, day: 100 + seed % 4):
    """A replicates sweep of the stand-in runner with the --at items at:
    run i has the living load loads[i](day) daily and mac(seed, day)
    macrophages; meningitis: (seed, day) of a row that says so."""
    seeds = seeds or list(range(1, len(loads) + 1))
    write_definition(directory, {"kind": "replicates", "params": PARAMS, "seeds": seeds,
                                 "days": days, "csv_interval": SPD, "at": list(at),
                                 "past_clearance": True, "runner": runner})
    summary = []
    for seed, load in zip(seeds, loads):
        run = directory / "runs" / f"s{seed}"
        os.makedirs(run)
        write_statistics(run / f"seed{seed}.csv", [
            {"time": d * SPD, "Ext. Mtb.": load(d), "Int. Mtb.": 1, "Mac": mac(seed, d),
             "Meningitis": "yes" if (seed, d) in meningitis else "no"}
            for d in range(1, days + 1)])
        summary.append(summary_row(PARAMS, ";".join(at), seed))
    write_summary(directory / "summary.csv", summary)


def test_replicates_collect_counts_seeds_per_arm(tmp_path, fake_runner, capsys):
    directory = tmp_path / "rep"
    # Living extracellular bacteria spread over 13 values; macrophages over 4;
    # intracellular bacteria 1 in every run.
    write_replicates(directory, fake_runner[0],
                     [lambda d, s=s: 10 + (s * 7919 % 13) for s in range(24)])
    assert cli.main(["collect", str(directory), "--draws", "200"]) == 0
    rows = read_csv(directory / "replicates.csv")
    assert list(rows[0]) == ["output", "day", "effect", "pilot_runs", "a", "median_ratio",
                             "seeds_per_arm", "power"]
    by = {(r["output"], r["effect"]): r for r in rows}
    assert {r["day"] for r in rows} == {"70"}
    assert {e for _, e in by} == {"A=0.64", "A=0.71"}
    for effect, target in (("A=0.64", 0.64), ("A=0.71", 0.71)):
        row = by[("living-extracellular", effect)]
        assert row["pilot_runs"] == "24"
        # Ties among 24 runs of 13 values: the A reached is at least the one
        # asked, not far above.
        assert target <= float(row["a"]) < target + 0.06
        assert float(row["power"]) >= 0.8
        # The same effect on runs that do not vary at all is undefined.
        assert by[("intracellular", effect)]["seeds_per_arm"] == "nan"
    # A smaller effect takes more seeds.
    assert int(by[("living-extracellular", "A=0.64")]["seeds_per_arm"]) > \
        int(by[("living-extracellular", "A=0.71")]["seeds_per_arm"])
    printed = capsys.readouterr().out
    assert printed == (directory / "replicates.txt").read_text()
    assert "living-extracellular: A=0.64: " in printed


def test_replicates_collect_of_two_identical_arms_finds_no_effect(tmp_path, fake_runner,
                                                                    capsys):
    loads = [lambda d, s=s: 10 + (s * 7919 % 13) for s in range(12)]
    write_replicates(tmp_path / "a", fake_runner[0], loads)
    write_replicates(tmp_path / "b", fake_runner[0], loads)
    assert cli.main(["collect", str(tmp_path / "a"), "--versus", str(tmp_path / "b"),
                     "--draws", "100", "--times", "35,70"]) == 0
    rows = read_csv(tmp_path / "a" / "replicates.csv")
    assert {(r["day"], r["effect"]) for r in rows} == {("35", "arms"), ("70", "arms")}
    for r in rows:
        assert float(r["a"]) == 0.5, r
        # No number of seeds finds a difference that is not there.
        assert r["seeds_per_arm"] == "more than 2000", r
    assert "more than 2000" in capsys.readouterr().out


@pytest.mark.parametrize("arguments, message", [
    (["--effect", "A=1.5"], "A lies between 0 and 1"),
    (["--effect", "ratio=0"], "above 0"),
    (["--effect", "big"], "--effect expects"),
    (["--effect", "A=0.7", "--versus", "x"], "not both"),
])
def test_replicates_collect_refusals(tmp_path, fake_runner, capsys, arguments, message):
    write_replicates(tmp_path / "a", fake_runner[0], [lambda d: 1.0] * 3)
    assert cli.main(["collect", str(tmp_path / "a")] + arguments) == 1
    assert message in capsys.readouterr().err


def test_compare_judges_reactivation_from_the_intervention_day(tmp_path, fake_runner, capsys):
    flat = [lambda d: 100.0 + d % 3] * 3
    write_replicates(tmp_path / "a", fake_runner[0], flat)
    # Arm b, intervention after day 20: seed 1's load grows from day 41 on,
    # seed 2 has meningitis on day 30; seed 3's meningitis on day 10 came
    # before the intervention and does not count.
    write_replicates(tmp_path / "b", fake_runner[0],
                     [lambda d: 100.0 + d % 3 + (50 if d > 40 else 0), flat[0], flat[0]],
                     meningitis=[(2, 30), (3, 10)], at=["20:Tcell.probRec=0"])
    prefix = tmp_path / "out" / "arms"
    assert cli.main(["compare", str(tmp_path / "a"), str(tmp_path / "b"),
                     "--label", "control", "--label", "treated", "--out", str(prefix),
                     "--draws", "200"]) == 0
    out = capsys.readouterr().out.splitlines()
    # 0 of 3: Wilson (0, 3.84 / 6.84 = 0.5615); 2 of 3 against 0 of 3:
    # Fisher's p = P(2 of 3) + P(0 of 3) = 3/15 + 3/15.
    assert out[0] == "control: 0 of 3 reactivate from day 20 on (0 %, 95 % Wilson interval 0-56 %)"
    assert out[1].startswith("treated: 2 of 3 reactivate from day 20 on (67 %")
    assert out[1].endswith("Fisher's exact test against control: p = 0.4")
    rows = read_csv(f"{prefix}.csv")
    assert [(r["arm"], r["seed"], r["growing"], r["meningitis"], r["reactivated"])
            for r in rows] == [
        ("control", "1", "no", "no", "no"), ("control", "2", "no", "no", "no"),
        ("control", "3", "no", "no", "no"), ("treated", "1", "yes", "no", "yes"),
        ("treated", "2", "no", "yes", "yes"), ("treated", "3", "no", "no", "no")]
    # The load on the intervention day: 100 + 20 % 3, and 1 intracellular.
    assert {r["load on day from"] for r in rows} == {"103"}
    reactivation = read_csv(f"{prefix}-reactivation.csv")
    assert [(r["arm"], r["reactivated"], r["runs"], r["fisher_p"]) for r in reactivation] == \
        [("control", "0", "3", "-"), ("treated", "2", "3", "0.4")]
    assert float(reactivation[0]["wilson_high"]) == pytest.approx(0.561497, abs=1e-6)
    assert is_png(f"{prefix}.png")


def test_compare_pairs_the_seeds_and_finds_a_known_shift(tmp_path, fake_runner, capsys):
    """Twelve seeds; the treated arm has 7 more macrophages than the control
    in every seed from day 11 on, the same load."""
    load = [lambda d: 50.0] * 12
    write_replicates(tmp_path / "a", fake_runner[0], load, days=20,
                     mac=lambda seed, day: 100 + 13 * seed % 17)
    write_replicates(tmp_path / "b", fake_runner[0], load, days=20, at=["10:Mac.x=1"],
                     mac=lambda seed, day: 100 + 13 * seed % 17 + (7 if day > 10 else 0))
    prefix = tmp_path / "arms"
    assert cli.main(["compare", str(tmp_path / "a"), str(tmp_path / "b"), "--out", str(prefix),
                     "--times", "10,20", "--draws", "500"]) == 0
    rows = {(r["output"], r["day"]): r for r in read_csv(f"{prefix}-stats.csv")}
    # Every output of collect and microglia, at two days.
    assert len(rows) == 10 * 2
    mac = rows[("macrophages", "20")]
    assert (mac["arm"], mac["versus"], mac["paired"], mac["n"]) == ("b", "a", "yes", "12")
    assert (mac["median_difference"], mac["ci_low"], mac["ci_high"]) == ("7", "7", "7")
    # All 12 differences positive: the exact two-sided signed-rank p =
    # 2 / 2^12; Benjamini-Hochberg over the 20 tests: 20 p.
    assert mac["test"] == "Wilcoxon signed-rank"
    assert float(mac["p_value"]) == pytest.approx(2 / 4096)
    assert float(mac["p_adjusted"]) == pytest.approx(20 * 2 / 4096)
    assert mac["significant"] == "true"
    # Before the intervention and in the load: no difference at all.
    for key in (("macrophages", "10"), ("living", "20"), ("living", "10")):
        row = rows[key]
        assert (row["median_difference"], row["ci_low"], row["ci_high"]) == ("0", "0", "0")
        assert (row["p_value"], row["significant"], row["a"]) == ("1", "false", "0.5"), key
    printed = capsys.readouterr().out
    assert "b macrophages: 7 [7, 7], Wilcoxon signed-rank p = 0.000488281, adjusted " \
        "0.00976562 *, A = " in printed
    # The A of the two sets of runs, not of the pairs: every pair is 7 apart,
    # yet some control runs lie above some treated ones.
    assert 0.5 < float(mac["a"]) < 1


def test_compare_of_arms_with_other_seeds_is_unpaired(tmp_path, fake_runner, capsys):
    write_replicates(tmp_path / "a", fake_runner[0], [lambda d: 1.0] * 3, days=5,
                     mac=lambda seed, day: seed)
    write_replicates(tmp_path / "b", fake_runner[0], [lambda d: 1.0] * 3, days=5,
                     seeds=[4, 5, 6], mac=lambda seed, day: seed)
    assert cli.main(["compare", str(tmp_path / "a"), str(tmp_path / "b"), "--out",
                     str(tmp_path / "arms"), "--times", "5", "--draws", "200"]) == 0
    mac = {r["output"]: r for r in read_csv(tmp_path / "arms-stats.csv")}["macrophages"]
    # 1, 2, 3 against 4, 5, 6: every treated run above every control run,
    # A = 1; the exact two-sided Mann-Whitney p = 2 / C(6, 3).
    assert (mac["paired"], mac["test"], mac["median_difference"], mac["a"]) == \
        ("no", "Mann-Whitney U", "3", "1")
    assert float(mac["p_value"]) == pytest.approx(0.1)
    assert "compared as sets" in capsys.readouterr().err


def test_compare_refusals(tmp_path, fake_runner, capsys):
    write_replicates(tmp_path / "a", fake_runner[0], [lambda d: 1.0])
    assert cli.main(["compare", str(tmp_path / "a"), "--label", "x", "--label", "y",
                     "--out", str(tmp_path / "o")]) == 1
    assert "2 label(s) for 1 sweep(s)" in capsys.readouterr().err
    os.makedirs(tmp_path / "plain")
    assert cli.main(["compare", str(tmp_path / "plain"), "--out", str(tmp_path / "o")]) == 1
    assert "not a sweep directory" in capsys.readouterr().err
