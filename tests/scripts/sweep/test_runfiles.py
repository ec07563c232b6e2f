"""One run's files: values at days (the rule for rows after a stop), and the
judgements of reactivation, checked against the scenario check's own awk
programs on the same files."""

import math
import os
import re
import subprocess

import numpy as np
import pytest
from conftest import SCRIPTS, write_statistics

from granuloma_sweep.runfiles import (LIVING, OUTPUTS, Statistics, bacteria_at_edge,
                                      final_state, judge)

SCENARIOS = os.path.join(SCRIPTS, "scenarios.sh")


def scenario_awk(function):
    """The awk program of one function of scripts/scenarios.sh."""
    with open(SCENARIOS, encoding="utf-8") as f:
        text = f.read()
    m = re.search(function + r"\(\) \{[^\n]*\n(?:[^\n]*\n)*?    awk (?:-F, )?'(.*?)' \"\$1\"\n\}",
                  text, re.S)
    assert m, f"no awk program in {function}() of scenarios.sh"
    return m.group(1).replace("'\"'\"'", "'")


def run_awk(function, path, separator=False):
    command = ["awk"] + (["-F,"] if separator else []) + [scenario_awk(function), path]
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout.split()


def test_values_at_days_carry_a_cleared_run_and_leave_out_a_cut_one(tmp_path):
    path = tmp_path / "seed1.csv"
    # Rows at days 1 and 2 and at step 300, where the run stopped.
    write_statistics(path, [{"time": 144, "Mac": 10, "Ext. Mtb.": 4},
                            {"time": 288, "Mac": 12, "Ext. Mtb.": 1},
                            {"time": 300, "Mac": 13, "Ext. Mtb.": 0}])
    table = Statistics(str(path))
    mac = table.numeric("Mac")
    days = [1, 2, 3, 4]
    np.testing.assert_array_equal(table.at_days(days, mac, cleared=True), [10, 12, 13, 13])
    assert list(table.at_days(days, mac, cleared=False)[:2]) == [10, 12]
    assert np.isnan(table.at_days(days, mac, cleared=False)[2:]).all()


def test_outputs_leave_bacteria_in_caseum_out(tmp_path):
    path = tmp_path / "seed1.csv"
    write_statistics(path, [{"time": 144, "Ext. Mtb.": 10, "NonRepl Ext. Mtb.": 7,
                             "Int. Mtb.": 2.5, "Tgam": 3, "Tcyt": 4, "Treg": 5, "Mac": 6,
                             "AreaTNF": 7, "NrCaseated": 8}])
    table = Statistics(str(path))
    assert {o.name: float(o.of(table)[0]) for o in OUTPUTS} == {
        "living-extracellular": 3, "intracellular": 2.5, "living": 5.5, "caseated": 8,
        "area": 7, "macrophages": 6, "tgam": 3, "tcyt": 4, "treg": 5}


def test_a_row_cut_short_is_no_row(tmp_path):
    path = tmp_path / "seed1.csv"
    write_statistics(path, [{"time": 144}, {"time": 288}])
    with open(path, "a", encoding="utf-8") as f:
        f.write("432,1,2\n")
    assert list(Statistics(str(path)).times) == [144, 288]


def load_rows(loads, meningitis_day=None, step=144):
    """Daily rows whose living load is the given series, split over living
    extracellular, caseum and intracellular bacteria."""
    rows = []
    for day, load in enumerate(loads, start=1):
        rows.append({"time": day * step, "Ext. Mtb.": load * 0.5 + 3, "NonRepl Ext. Mtb.": 3,
                     "Int. Mtb.": load * 0.5,
                     "Meningitis": "yes" if day == meningitis_day else "no"})
    return rows


@pytest.mark.parametrize("case, loads, meningitis_day", [
    ("growing", [100 + d + (d % 3) * 5 + (20 if d > 40 else 0) for d in range(70)], None),
    ("flat", [100 + (d * 7 % 5) for d in range(70)], None),
    ("shrinking", [500 - 3 * d + (d % 4) for d in range(70)], None),
    # Noisy windows near the test's bound: p about 0.03 and 0.1.
    ("slightly growing", [100 + (d * 37 % 11) - 5 + (1.5 if d >= 30 else 0) for d in range(60)],
     None),
    ("not quite growing", [100 + (d * 37 % 11) - 5 + (1 if d >= 30 else 0) for d in range(60)],
     None),
    ("short run", [100 * d for d in range(1, 40)], None),
    ("meningitis", [100] * 65, 30),
    # Constant windows: no variance, equal means.
    ("constant", [50] * 60, None),
])
def test_judgement_matches_the_scenario_check(tmp_path, case, loads, meningitis_day):
    path = tmp_path / "seed3.csv"
    write_statistics(path, load_rows(loads, meningitis_day))
    verdict = judge(str(tmp_path), 3)
    before, end, p, grows, men, *_ = run_awk("trend", str(path), separator=True)
    assert verdict.growing == (grows == "yes"), case
    assert verdict.meningitis == (men == "yes"), case
    if p == "-":
        assert math.isnan(verdict.p), case
    else:
        # The awk prints p with 3 digits and the loads with 6.
        assert float(f"{verdict.p:.3g}") == float(p), case
        assert verdict.load_before == pytest.approx(float(before), rel=1e-5)
        assert verdict.load_end == pytest.approx(float(end), rel=1e-5)
    assert verdict.edge is None  # no state file


def write_state(path, cells, agents, rows=100, cols=100):
    """A state with only the records the edge judgement reads: compartments
    (row, col, extracellular bacteria in the 8th line) and agents (kind,
    row and col in the 5th and 6th line, intracellular bacteria in the 8th)."""
    lines = ["GrSimulation_Start", "12022010", "0", "GrGrid_Start", str(rows), str(cols)]
    for r, c, bacteria in cells:
        lines += ["GridCell_Start", str(r), str(c), "0", "0", "0", "0", "0", str(bacteria),
                  "GridCell_End", "0", "0", "0", "0"]
    lines.append("GrGrid_End")
    for kind, r, c, bacteria in agents:
        lines += [f"{kind}_Start", "Phagocyte_Start", "Agent_Start", "7", "100", str(r), str(c),
                  "Agent_End", str(bacteria), "0", f"{kind}_End"]
    lines.append("GrSimulation_End")
    path.write_text("\n".join(lines) + "\n")


@pytest.mark.parametrize("case, cells, agents, expected", [
    ("nothing", [(0, 0, 0), (50, 50, 100)], [("Mac", 50, 51, 30)], False),
    ("extracellular in row 0", [(0, 40, 0.5)], [], True),
    ("extracellular in the last column", [(40, 99, 2)], [], True),
    ("below 0.5 at the edge", [(99, 3, 0.49)], [("Mac", 0, 3, 0.2)], False),
    ("inside a macrophage at the edge", [], [("Mac", 99, 60, 1.5)], True),
    ("inside a microglial cell at the edge", [], [("Mg", 20, 0, 0.5)], True),
    ("a T cell at the edge holds none", [], [("Tgam", 0, 20, 9)], False),
])
def test_edge_matches_the_scenario_check(tmp_path, case, cells, agents, expected):
    path = tmp_path / "010d00h00m.state"
    write_state(path, cells, agents)
    assert bacteria_at_edge(str(path)) == expected, case
    assert run_awk("edge", str(path)) == ["yes" if expected else "no"], case


def test_edge_follows_the_grid_size(tmp_path):
    path = tmp_path / "a.state"
    write_state(path, [(20, 5, 3)], [], rows=21, cols=30)
    assert bacteria_at_edge(str(path))


def test_final_state_is_the_latest_by_simulated_time(tmp_path):
    for name in ("099d00h00m.state", "100d00h00m.state", "1000d00h00m.state",
                 "100d23h50m.state", "notes.txt"):
        (tmp_path / name).write_text("")
    assert os.path.basename(final_state(str(tmp_path))) == "1000d00h00m.state"
    assert final_state(str(tmp_path / "missing")) is None


def test_living_output_is_the_scenario_check_load(tmp_path):
    path = tmp_path / "seed1.csv"
    write_statistics(path, load_rows([10, 20]))
    assert list(LIVING.of(Statistics(str(path)))) == [10, 20]
