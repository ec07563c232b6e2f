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
from granuloma_sweep.collect import (a_max_table, enough_replicates, point_of,
                                     replicate_sizes)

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
        assert f.readline().strip() == "output,day,parameter,prcc,p_value,significant"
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
    err = capsys.readouterr().err
    assert "1 of 20 runs have not finished" in err
    for name in ["prcc-over-time.png"] + [f"prcc-{o}-day3.png" for o in
                                          ("living-extracellular", "tgam", "treg", "area")]:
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


@pytest.mark.parametrize("times, message", [
    ("0", "outside the sweep's days 1 to 3"),
    ("4", "outside the sweep's days 1 to 3"),
    ("1,x", "whole days"),
])
def test_lhs_collect_refuses_days_outside_the_sweep(lhs_sweep, capsys, times, message):
    assert cli.main(["collect", str(lhs_sweep), "--times", times]) == 1
    assert message in capsys.readouterr().err


@pytest.mark.parametrize("count, sizes", [
    (1, []), (2, [1]), (10, [1, 5]), (30, [1, 5, 10, 15]), (100, [1, 5, 10, 20, 50]),
    (101, [1, 5, 10, 20, 50]),
])
def test_replicate_sizes_leave_room_for_two_disjoint_sets(count, sizes):
    assert replicate_sizes(count) == sizes


@pytest.mark.parametrize("table, expected", [
    ([("x", 1, 1.0, False), ("x", 5, 0.55, True), ("x", 10, 0.52, True)], 5),
    # Within at 5 by chance, out again at 10: from 20 on.
    ([("x", 1, 1.0, False), ("x", 5, 0.55, True), ("x", 10, 0.57, False),
      ("x", 20, 0.53, True)], 20),
    # Every output must be within.
    ([("x", 5, 0.51, True), ("y", 5, 0.6, False), ("x", 10, 0.51, True),
      ("y", 10, 0.55, True)], 10),
    ([("x", 5, 0.51, True), ("x", 10, 0.7, False)], None),
])
def test_enough_replicates_is_the_size_from_which_on_all_stay_within(table, expected):
    assert enough_replicates(table) == expected


def test_a_max_of_identical_runs_and_of_ordered_runs():
    count = 40
    finals = np.array([np.full(count, 7.0),   # every run the same: A = 0.5
                       np.arange(count, dtype=float)])  # every run different
    table = {(o, s): (a, w) for o, s, a, w in a_max_table(finals, draws=20)}
    for size in (1, 5, 10, 20):
        assert table[("living-extracellular", size)] == (0.5, True)
    # One seed against another always differs completely.
    assert table[("intracellular", 1)] == (1.0, False)
    for size in (5, 10, 20):
        a, within = table[("intracellular", size)]
        assert 0.5 < a <= 1.0
        assert within == (a - 0.5 < 0.06)
    # The same draws for the same seed: a result is reproducible.
    assert a_max_table(finals, draws=20) == a_max_table(finals, draws=20)


def write_replicates(directory, runner, loads, meningitis=(), days=70):
    """A replicates sweep of the stand-in runner: run i has the living load
    loads[i](day) daily; seeds in meningitis have meningitis on day 10."""
    seeds = list(range(1, len(loads) + 1))
    write_definition(directory, {"kind": "replicates", "params": PARAMS, "seeds": seeds,
                                 "days": days, "csv_interval": SPD, "at": [],
                                 "runner": runner})
    summary = []
    for seed, load in zip(seeds, loads):
        run = directory / "runs" / f"s{seed}"
        os.makedirs(run)
        write_statistics(run / f"seed{seed}.csv", [
            {"time": d * SPD, "Ext. Mtb.": load(d), "Int. Mtb.": 1, "Mac": 100 + seed % 4,
             "Meningitis": "yes" if seed in meningitis and d == 10 else "no"}
            for d in range(1, days + 1)])
        summary.append(summary_row(PARAMS, "", seed))
    write_summary(directory / "summary.csv", summary)


def test_replicates_collect(tmp_path, fake_runner, capsys):
    directory = tmp_path / "rep"
    write_replicates(directory, fake_runner[0],
                     [lambda d, s=s: 10 + (s * 7919 % 13) for s in range(24)])
    assert cli.main(["collect", str(directory)]) == 0
    rows = read_csv(directory / "replicates.csv")
    assert list(rows[0]) == ["output", "size", "a_max", "within"]
    assert sorted({int(r["size"]) for r in rows}) == [1, 5, 10, 12]
    for r in rows:
        assert 0.5 <= float(r["a_max"]) <= 1.0
        assert r["within"] == ("true" if float(r["a_max"]) - 0.5 < 0.06 else "false")
    answer = (directory / "replicates.txt").read_text().split()[0]
    printed = capsys.readouterr().out
    assert printed.split()[0] == answer
    expected = enough_replicates([(r["output"], int(r["size"]), float(r["a_max"]),
                                   r["within"] == "true") for r in rows])
    assert answer == (str(expected) if expected else "none:")


def test_compare_counts_the_runs_that_reactivate(tmp_path, fake_runner, capsys):
    flat = [lambda d: 100.0 + d % 3] * 3
    write_replicates(tmp_path / "a", fake_runner[0], flat)
    # Arm b: seed 1 grows over its last 30 days, seed 3 has meningitis.
    write_replicates(tmp_path / "b", fake_runner[0],
                     [lambda d: 100.0 + d % 3 + (50 if d > 40 else 0), flat[0], flat[0]],
                     meningitis=[3])
    prefix = tmp_path / "out" / "arms"
    assert cli.main(["compare", str(tmp_path / "a"), str(tmp_path / "b"),
                     "--label", "control", "--label", "treated", "--out", str(prefix)]) == 0
    assert capsys.readouterr().out.splitlines() == ["control: 0 of 3 reactivate",
                                                    "treated: 2 of 3 reactivate"]
    rows = read_csv(f"{prefix}.csv")
    assert [(r["arm"], r["seed"], r["growing"], r["meningitis"], r["reactivated"])
            for r in rows] == [
        ("control", "1", "no", "no", "no"), ("control", "2", "no", "no", "no"),
        ("control", "3", "no", "no", "no"), ("treated", "1", "yes", "no", "yes"),
        ("treated", "2", "no", "no", "no"), ("treated", "3", "no", "yes", "yes")]
    assert is_png(f"{prefix}.png")


def test_compare_refusals(tmp_path, fake_runner, capsys):
    write_replicates(tmp_path / "a", fake_runner[0], [lambda d: 1.0])
    assert cli.main(["compare", str(tmp_path / "a"), "--label", "x", "--label", "y",
                     "--out", str(tmp_path / "o")]) == 1
    assert "2 label(s) for 1 sweep(s)" in capsys.readouterr().err
    os.makedirs(tmp_path / "plain")
    assert cli.main(["compare", str(tmp_path / "plain"), "--out", str(tmp_path / "o")]) == 1
    assert "not a sweep directory" in capsys.readouterr().err
