"""eFAST against the Ishigami function, whose indices are known, and on
sweeps written by hand; its search curves as a sweep plans them."""

import csv
import json
import math
import os

import numpy as np
import pytest
from conftest import (FAKE_CONSTANTS, summary_row, write_definition, write_statistics,
                      write_summary)

from granuloma_sweep import cli, efast
from granuloma_sweep.plan import Range, efast_samples

A, B = 7.0, 0.1
PI4, PI8 = math.pi ** 4, math.pi ** 8
# The Ishigami function's variance and its parts (Sobol' indices by hand).
V1 = 0.5 * (1 + B * PI4 / 5) ** 2
V2 = A * A / 8
V13 = 8 * B * B * PI8 / 225
V = V1 + V2 + V13
ISHIGAMI_S1 = (V1 / V, V2 / V, 0.0)
ISHIGAMI_ST = ((V1 + V13) / V, V2 / V, V13 / V)


def ishigami(unit):
    x = -math.pi + 2 * math.pi * unit
    return (np.sin(x[..., 0]) + A * np.sin(x[..., 1]) ** 2
            + B * x[..., 2] ** 4 * np.sin(x[..., 0]))


def test_the_known_indices():
    # The values every eFAST and Sobol' paper quotes for a = 7, b = 0.1.
    assert [round(v, 3) for v in ISHIGAMI_S1] == [0.314, 0.442, 0.0]
    assert [round(v, 3) for v in ISHIGAMI_ST] == [0.558, 0.442, 0.244]


@pytest.fixture(scope="module")
def ishigami_indices():
    """eFAST of the Ishigami function and a dummy (the fourth input, which
    it ignores): 1025 points per curve, 5 resamples."""
    n, resamples = 1025, 5
    unit = efast.design(4, n, resamples, seed=3)
    return efast.indices(ishigami(unit), n)


def test_ishigami_indices(ishigami_indices):
    s1, st = ishigami_indices
    # eFAST reads M = 4 harmonics of curves sampled about 8 times per period
    # of their highest frequency; the search curve's own higher harmonics
    # alias onto them and leave S3 at about 0.02 where Sobol's is 0: 0.03
    # is the method's accuracy here, not rounding.
    np.testing.assert_allclose(s1.mean(axis=0)[:3], ISHIGAMI_S1, atol=0.03)
    np.testing.assert_allclose(st.mean(axis=0)[:3], ISHIGAMI_ST, atol=0.03)
    # The two large first-order indices far closer than that.
    np.testing.assert_allclose(s1.mean(axis=0)[:2], ISHIGAMI_S1[:2], atol=0.01)


def test_the_dummy_sets_the_floor(ishigami_indices):
    s1, st = ishigami_indices
    # A true zero: the dummy explains nothing alone, and its total index is
    # the design's floor (interactions it does not have, read from aliasing).
    assert np.all(np.abs(s1[:, 3]) < 0.005)
    assert np.all(st[:, 3] < 0.08)
    # x1 and x2 stand above it in both indices, x3 in its total index.
    for i in (0, 1):
        assert efast.against_dummy(s1[:, i], s1[:, 3]) < 0.001
    for i in (0, 1, 2):
        assert efast.against_dummy(st[:, i], st[:, 3]) < 0.001
    # The dummy against itself: nothing.
    assert efast.against_dummy(s1[:, 3], s1[:, 3]) > 0.4


@pytest.mark.parametrize("k, n, w_max, others", [
    # (65 - 1) // 8 = 8; 8 // 8 = 1: every other parameter at frequency 1.
    (5, 65, 8, [1, 1, 1, 1]),
    # (257 - 1) // 8 = 32; 32 // 8 = 4 >= 3: spread over 1..4.
    (4, 257, 32, [1, 2, 4]),
    # Fewer distinct frequencies than parameters: they repeat.
    (6, 129, 16, [1, 2, 1, 2, 1]),
])
def test_frequencies(k, n, w_max, others):
    w, o = efast.frequencies(k, n)
    assert (w, list(o)) == (w_max, others)


def test_too_few_points_are_refused():
    with pytest.raises(ValueError, match="at least 65 points"):
        efast.frequencies(3, 64)


def test_each_curve_runs_its_parameter_at_the_highest_frequency():
    n = 129
    unit = efast.design(3, n, 2, seed=1)
    assert unit.shape == (2, 3, n, 3)
    assert unit.min() >= 0 and unit.max() <= 1
    w_max, _ = efast.frequencies(3, n)
    for r in range(2):
        for i in range(3):
            for j in range(3):
                spectrum = np.abs(np.fft.fft(unit[r, i, :, j] - 0.5))[1:n // 2]
                peak = int(np.argmax(spectrum)) + 1
                assert (peak == w_max) == (i == j), (r, i, j, peak)
    # New phases in every resample.
    assert not np.allclose(unit[0], unit[1])


def test_an_output_of_one_parameter_alone():
    n = 257
    unit = efast.design(3, n, 1, seed=2)
    # Monotone in parameter 1 alone: all of its variance is parameter 1's.
    s1, st = efast.indices(np.exp(2 * unit[..., 1]), n)
    assert s1[0, 1] > 0.95 and st[0, 1] > 0.95
    for i in (0, 2):
        assert s1[0, i] < 0.01 and st[0, i] < 0.05
    # No variance: no indices.
    s1, st = efast.indices(np.full((1, 3, n), 4.0), n)
    assert np.all(np.isnan(s1)) and np.all(np.isnan(st))


# ---------------------------------------------------------------------------
# As a sweep

SPD = FAKE_CONSTANTS.steps_per_day
PARAMS = "/data/p.xml"


def sweep(fake_runner, tmp_path, *arguments):
    runner, params, _ = fake_runner
    out = tmp_path / "out"
    return cli.main([params, *arguments, "--out", str(out), "--runner", runner,
                     "--dry-run"]), out


def test_efast_sweep_files(fake_runner, tmp_path):
    status, out = sweep(fake_runner, tmp_path, "--efast", "65", "--range", "Mac.dCCL2=1:100:log",
                        "--range", "Mac.maxInt=2:8", "--replicates", "2", "--resamples", "3")
    assert status == 0
    rows = (out / "samples.csv").read_text().splitlines()
    assert rows[0] == "sample,Mac.dCCL2,Mac.maxInt"
    # 3 resamples x 3 curves (two parameters and the dummy) x 65 points.
    assert len(rows) - 1 == 3 * 3 * 65
    values = np.array([[float(v) for v in r.split(",")[1:]] for r in rows[1:]])
    assert values[:, 0].min() >= 1 and values[:, 0].max() <= 100
    assert set(values[:, 1]) <= set(range(2, 9))
    # Two seeds of every sample, past clearance.
    tasks = (out / "tasks.txt").read_text().splitlines()
    assert len(tasks) == 2 * 585 and all("--past-clearance" in t for t in tasks)
    definition = json.loads((out / "sweep.json").read_text())
    assert (definition["kind"], definition["parameters"], definition["points"],
            definition["resamples"]) == ("efast", ["Mac.dCCL2", "Mac.maxInt", "dummy"], 65, 3)


@pytest.mark.parametrize("arguments, message", [
    (("--efast", "64", "--range", "Mac.a=1:2", "--replicates", "1"), "at least 65 points"),
    (("--efast", "65", "--replicates", "1"), "--efast needs at least one --range"),
    (("--efast", "65", "--lhs", "4", "--range", "Mac.a=1:2", "--replicates", "1"),
     "--lhs and --efast exclude each other"),
    (("--efast", "65", "--range", "Mac.a=1:2", "--replicates", "1", "--resamples", "0"),
     "--resamples must be at least 1"),
])
def test_efast_refusals(fake_runner, tmp_path, capsys, arguments, message):
    status, out = sweep(fake_runner, tmp_path, *arguments)
    assert status == 1
    assert message in capsys.readouterr().err
    assert not (out / "tasks.txt").exists()


@pytest.fixture
def efast_sweep(tmp_path, fake_runner):
    """eFAST of A.a (0 to 1) and B.b (1 to 10): 65 points, 3 resamples, one
    seed, 2 days. Tgam is 100 A.a, macrophages 10 B.b + A.a^2 on day 2;
    intracellular bacteria 3 in every run. Nothing depends on the dummy."""
    directory = tmp_path / "efast"
    ranges = [Range("A.a", 0.0, 1.0), Range("B.b", 1.0, 10.0)]
    samples = efast_samples(ranges, 65, 3, seed=5)
    write_definition(directory, {"kind": "efast", "params": PARAMS, "seeds": [1], "days": 2,
                                 "csv_interval": SPD, "at": [], "past_clearance": True,
                                 "parameters": ["A.a", "B.b", "dummy"], "points": 65,
                                 "resamples": 3, "runner": fake_runner[0]})
    with open(directory / "samples.csv", "w", encoding="utf-8") as f:
        f.write("sample,A.a,B.b\n")
        for k, (a, b) in enumerate(samples, start=1):
            f.write(f"{k},{a},{b}\n")
    summary = []
    for k, (a, b) in enumerate(samples, start=1):
        run = directory / "runs" / f"sample{k}-s1"
        os.makedirs(run)
        write_statistics(run / "seed1.csv", [
            {"time": d * SPD, "Tgam": 100 * float(a), "Int. Mtb.": 3,
             "Mac": 10 * float(b) + float(a) ** 2 if d == 2 else 50} for d in (1, 2)])
        summary.append(summary_row(PARAMS, f"A.a={a};B.b={b}", 1))
    write_summary(directory / "summary.csv", summary)
    return directory


def read_rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return {(r["output"], int(r["day"]), r["parameter"]): r for r in csv.DictReader(f)}


def test_efast_collect(efast_sweep, capsys):
    assert cli.main(["collect", str(efast_sweep), "--times", "1,2"]) == 0
    with open(efast_sweep / "efast.csv", encoding="utf-8") as f:
        assert f.readline().strip() == ("output,day,parameter,s1,s1_sd,st,st_sd,p_s1,p_st,"
                                        "p_s1_adjusted,p_st_adjusted,significant_s1,"
                                        "significant_st")
    rows = read_rows(efast_sweep / "efast.csv")
    tgam = {p: rows[("tgam", 2, p)] for p in ("A.a", "B.b", "dummy")}
    # Tgam is A.a's alone.
    assert float(tgam["A.a"]["s1"]) > 0.95 and tgam["A.a"]["significant_s1"] == "true"
    assert float(tgam["B.b"]["s1"]) < 0.01 and tgam["B.b"]["significant_s1"] == "false"
    assert float(tgam["dummy"]["s1"]) < 0.01 and tgam["dummy"]["p_s1"] == "nan"
    # Macrophages on day 2 mostly B.b's (its range gives 10 B.b a variance
    # of 675, A.a^2 one of 0.09), nothing on day 1.
    assert float(rows[("macrophages", 2, "B.b")]["s1"]) > 0.95
    assert rows[("macrophages", 1, "B.b")]["s1"] == "nan"
    assert rows[("intracellular", 2, "A.a")]["st"] == "nan"
    out = capsys.readouterr().out
    assert "Against the dummy (Welch's t test over 3 resamples, one-sided)" in out
    assert "  tgam: dummy 0.000, 0.002; above it: A.a\n" in out
    with open(efast_sweep / "efast-over-time.png", "rb") as f:
        assert f.read(8) == b"\x89PNG\r\n\x1a\n"


def test_efast_collect_leaves_out_a_curve_with_a_missing_run(efast_sweep, capsys):
    # The first run of the sweep has not finished: the first curve (A.a's,
    # resample 1) has no indices; the other two resamples still give A.a's.
    lines = (efast_sweep / "summary.csv").read_text().splitlines()
    (efast_sweep / "summary.csv").write_text("\n".join(lines[:1] + lines[2:]) + "\n")
    assert cli.main(["collect", str(efast_sweep)]) == 0
    assert "1 of 9 curves lack a point at day 2" in capsys.readouterr().err
    row = read_rows(efast_sweep / "efast.csv")[("tgam", 2, "A.a")]
    assert float(row["s1"]) > 0.95
