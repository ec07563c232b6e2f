"""One run's files: values at days (the rule for rows after a stop), saved
states read through granuloma-export, and the one judgement of a run (the
windows of the growth test, meningitis, bacteria at the edge, the late
trend)."""

import math
import os
import re
import subprocess

import numpy as np
import pytest
from conftest import DATA, FAKE_CONSTANTS, FakePrograms, write_statistics

from granuloma_sweep.runfiles import (LIVING, OUTPUTS, State, Statistics, StatisticsError,
                                      Table, bacteria_at_edge, final_state, judge,
                                      sets_in_effect, state_at)

SPD = FAKE_CONSTANTS.steps_per_day


def test_values_at_days_carry_a_cleared_run_and_leave_out_a_cut_one(tmp_path):
    path = tmp_path / "seed1.csv"
    # Rows at days 1 and 2 and two steps later, where the run stopped.
    write_statistics(path, [{"time": SPD, "Mac": 10, "Ext. Mtb.": 4},
                            {"time": 2 * SPD, "Mac": 12, "Ext. Mtb.": 1},
                            {"time": 2 * SPD + 2, "Mac": 13, "Ext. Mtb.": 0}])
    table = Statistics(str(path), SPD)
    mac = table.numeric("Mac")
    days = [1, 2, 3, 4]
    np.testing.assert_array_equal(table.at_days(days, mac, cleared=True), [10, 12, 13, 13])
    assert list(table.at_days(days, mac, cleared=False)[:2]) == [10, 12]
    assert np.isnan(table.at_days(days, mac, cleared=False)[2:]).all()
    assert list(table.daily(mac)[0]) == [1, 2]


def test_outputs_leave_bacteria_in_caseum_out(tmp_path):
    path = tmp_path / "seed1.csv"
    write_statistics(path, [{"time": SPD, "Ext. Mtb.": 10, "NonRepl Ext. Mtb.": 7,
                             "Int. Mtb.": 2.5, "Tgam": 3, "Tcyt": 4, "Treg": 5, "Mac": 6,
                             "AreaTNF": 7, "NrCaseated": 8}])
    table = Statistics(str(path), SPD)
    assert {o.name: float(o.of(table)[0]) for o in OUTPUTS} == {
        "living-extracellular": 3, "intracellular": 2.5, "living": 5.5, "caseated": 8,
        "area": 7, "macrophages": 6, "tgam": 3, "tcyt": 4, "treg": 5}


def test_a_row_cut_short_is_no_row_and_a_missing_column_is_named(tmp_path):
    path = tmp_path / "seed1.csv"
    write_statistics(path, [{"time": SPD}, {"time": 2 * SPD}])
    with open(path, "a", encoding="utf-8") as f:
        f.write(f"{3 * SPD},1,2\n")
    table = Statistics(str(path), SPD)
    assert list(table.times) == [SPD, 2 * SPD]
    with pytest.raises(StatisticsError, match="has no column 'Nothing'"):
        table.numeric("Nothing")


def load_rows(loads, meningitis_day=None):
    """Daily rows whose living load is the given series, split over living
    extracellular, caseum and intracellular bacteria."""
    rows = []
    for day, load in enumerate(loads, start=1):
        rows.append({"time": day * SPD, "Ext. Mtb.": load * 0.5 + 3, "NonRepl Ext. Mtb.": 3,
                     "Int. Mtb.": load * 0.5,
                     "Meningitis": "yes" if day == meningitis_day else "no"})
    return rows


def judged(tmp_path, loads, meningitis_day=None):
    write_statistics(tmp_path / "seed3.csv", load_rows(loads, meningitis_day))
    return judge(str(tmp_path), 3, FakePrograms(), "/p.xml")


# (case, daily living loads, meningitis day, growing, bounds of p)
GROWTH_CASES = [
    ("growing", [100 + d + (d % 3) * 5 + (20 if d > 40 else 0) for d in range(70)], None,
     True, (0, 1e-6)),
    ("flat", [100 + (d * 7 % 5) for d in range(70)], None, False, (0.2, 0.8)),
    ("shrinking", [500 - 3 * d + (d % 4) for d in range(70)], None, False, (1 - 1e-6, 1)),
    # Noisy windows near the test's bound.
    ("slightly growing", [100 + (d * 37 % 11) - 5 + (1.5 if d >= 30 else 0) for d in range(60)],
     None, True, (0.01, 0.05)),
    ("not quite growing", [100 + (d * 37 % 11) - 5 + (1 if d >= 30 else 0) for d in range(60)],
     None, False, (0.05, 0.2)),
    ("meningitis", [100] * 65, 30, False, (0.5, 0.5)),
    # Constant windows: no variance, equal means.
    ("constant", [50] * 60, None, False, (0.5, 0.5)),
]


@pytest.mark.parametrize("case, loads, meningitis_day, growing, p_bounds", GROWTH_CASES)
def test_growth_compares_the_last_30_days_with_the_30_before(tmp_path, case, loads,
                                                             meningitis_day, growing, p_bounds):
    verdict = judged(tmp_path, loads, meningitis_day)
    assert verdict.growing == growing, case
    assert p_bounds[0] <= verdict.p <= p_bounds[1], (case, verdict.p)
    assert verdict.meningitis == (meningitis_day is not None), case
    assert verdict.reactivated == (growing or meningitis_day is not None), case
    # The load that closes the window before the last one, and the last.
    assert verdict.load_before == pytest.approx(loads[-31]), case
    assert verdict.load_end == pytest.approx(loads[-1]), case
    assert verdict.final_day == len(loads), case
    assert verdict.edge is None  # no state file
    assert math.isnan(verdict.p_day101) and math.isnan(verdict.least_from_day100), case


POCKET = [min(2 * d, 200) for d in range(1, 101)] + [
    199.998, 199.999, 199.999, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 185.509,
    193.466, 197.122, 178.143, 189.923, 195.515, 198.036, 199.146, 199.63, 199.84, 199.93,
    199.97, 199.987, 199.994, 199.997, 199.999, 199.999] + [200] * 70

# (case, daily loads, growing after day 100)
SINCE_CASES = [
    # A walled-in pocket at its bound of 200 that a phagocyte dipped into
    # after day 100 (a run's days 101 to 130): the test alone says p < 0.05,
    # yet the load ends where it was on day 100.
    ("a pocket at its bound", POCKET, False),
    ("a pocket refilled above its day-100 load", [150 if d <= 100 else x
                                                  for d, x in enumerate(POCKET, start=1)], True),
    ("growing by two", [200 + (d * 37 % 11) / 10 + (2 if d > 130 else 0) for d in range(1, 161)],
     True),
    ("growing before day 100 only", [min(5 * d, 400) for d in range(1, 161)], False),
    ("shrinking", [400 - d for d in range(1, 161)], False),
]


@pytest.mark.parametrize("case, loads, growing", SINCE_CASES)
def test_growth_after_an_intervention_needs_a_whole_bacterium(tmp_path, case, loads, growing):
    write_statistics(tmp_path / "seed3.csv", load_rows(loads))
    verdict = judge(str(tmp_path), 3, FakePrograms(), "/p.xml", since=100)
    assert verdict.growing == growing, (case, verdict.p)
    assert verdict.reactivated == growing, case
    if case == "a pocket at its bound":
        assert verdict.p < 0.05  # the test alone would call it growth
    assert verdict.load_before == pytest.approx(loads[99]), case


def test_a_window_cannot_be_filled_in_a_short_run(tmp_path):
    verdict = judged(tmp_path, [100 * d for d in range(1, 60)])
    assert not verdict.growing and math.isnan(verdict.p) and math.isnan(verdict.load_before)
    assert verdict.load_end == 5900


def walled(day):
    """A walled-in load: growing to 400 by day 90, constant after."""
    return min(400, 5 * day)


# (case, daily loads of days 1 to 200, p_day101, least_from_day100)
LATE_CASES = [
    ("constant from day 90", [walled(d) for d in range(1, 201)], 0.5, 400),
    # Day 99 lies before the late days, day 100 is the first of them.
    ("a dip on day 99", [0 if d == 99 else walled(d) for d in range(1, 201)], 0.5, 400),
    ("a dip on day 100", [0 if d == 100 else walled(d) for d in range(1, 201)], 0.5, 0),
    ("vanishing on day 150", [0 if d >= 150 else walled(d) for d in range(1, 201)], 1.0, 0),
    # Flat over the last 60 days, three times the load of days 101 to 130.
    ("grown after day 130", [100 if d <= 130 else 300 for d in range(1, 201)], 0.0, 100),
    # The first window is days 101 to 130, not 100 to 129: day 100 high.
    ("high on day 100 only", [900 if d == 100 else 400 for d in range(1, 201)], 0.5, 400),
]


@pytest.mark.parametrize("case, loads, p_day101, least", LATE_CASES)
def test_late_trend_from_day_100(tmp_path, case, loads, p_day101, least):
    verdict = judged(tmp_path, loads)
    assert verdict.p_day101 == p_day101, case
    assert verdict.least_from_day100 == least, case


def test_late_trend_needs_200_days(tmp_path):
    verdict = judged(tmp_path, [400] * 199)
    assert math.isnan(verdict.p_day101) and math.isnan(verdict.least_from_day100)


def test_living_output_is_the_judged_load(tmp_path):
    path = tmp_path / "seed1.csv"
    write_statistics(path, load_rows([10, 20]))
    assert list(LIVING.of(Statistics(str(path), SPD))) == [10, 20]


# ---------------------------------------------------------------------------
# Saved states

COMPARTMENT_HEADER = ("row,col,x_um,y_um,tnf_molecules,ccl2_molecules,ccl5_molecules,"
                      "cxcl9_molecules,ext_mtb_bacteria,caseated,killings,source,meninges,"
                      "cell_density")
AGENT_HEADER = "kind,state,row,col,x_um,y_um,int_mtb_bacteria,age_steps,nfkb,stat1,deactivated"


def tables(tmp_path, cells, agents):
    """A state as granuloma-export's tables: compartments (row, col,
    extracellular bacteria) and agents (kind, row, col, intracellular
    bacteria; empty for a T cell)."""
    with open(tmp_path / "compartments.csv", "w", encoding="utf-8") as f:
        f.write(COMPARTMENT_HEADER + "\n")
        for r, c, bacteria in cells:
            f.write(f"{r},{c},0,0,1,2,3,4,{bacteria},false,0,false,false,0\n")
    with open(tmp_path / "agents.csv", "w", encoding="utf-8") as f:
        f.write(AGENT_HEADER + "\n")
        for kind, r, c, bacteria in agents:
            f.write(f"{kind},active,{r},{c},0,0,{bacteria},7,true,false,false\n")
    return State(Table(str(tmp_path / "compartments.csv")), Table(str(tmp_path / "agents.csv")))


@pytest.mark.parametrize("case, cells, agents, expected", [
    ("nothing", [(0, 0, 0), (5, 5, 100)], [("Mac", 5, 6, 30)], False),
    ("extracellular in row 0", [(0, 4, 0.5)], [], True),
    ("extracellular in the last row", [(11, 4, 3)], [], True),
    ("extracellular in the last column", [(4, 8, 2)], [], True),
    ("a row beyond the columns' edge is inside", [(8, 4, 2)], [], False),
    ("below 0.5 at the edge", [(11, 3, 0.49)], [("Mac", 0, 3, 0.2)], False),
    ("inside a macrophage at the edge", [], [("Mac", 11, 6, 1.5)], True),
    ("inside a microglial cell at the edge", [], [("Mg", 2, 0, 0.5)], True),
    ("a T cell at the edge holds none", [], [("Tgam", 0, 2, "")], False),
])
def test_edge_of_a_tissue_of_12_rows_and_9_columns(tmp_path, case, cells, agents, expected):
    assert bacteria_at_edge(tables(tmp_path, cells, agents), 12, 9) == expected, case


def test_states_by_simulated_time(tmp_path):
    for name in ("099d00h00m.state", "100d00h00m.state", "1000d00h00m.state",
                 "100d23h50m.state", "notes.txt"):
        (tmp_path / name).write_text("")
    assert os.path.basename(final_state(str(tmp_path))) == "1000d00h00m.state"
    assert final_state(str(tmp_path / "missing")) is None
    # Minutes of a step: 100 days and 23 h 50 min = 145430 minutes.
    assert os.path.basename(state_at(str(tmp_path), 145430 // 10, 10)) == "100d23h50m.state"
    assert state_at(str(tmp_path), 145430 // 10 + 1, 10) is None


@pytest.mark.parametrize("step, expected", [
    (48, ["A.a=1", "B.b=2"]),           # day 2's last step: nothing changed yet
    (49, ["A.a=1", "B.b=2", "A.a=5"]),  # the step after it
    # Later days' changes after earlier ones, whatever the order given.
    (73, ["A.a=1", "B.b=2", "A.a=5", "A.a=9"]),
])
def test_sets_in_effect_at_a_step(step, expected):
    ats = ["3:A.a=9", "2:A.a=5"]
    assert sets_in_effect([("A.a", "1"), ("B.b", "2")], ats, step, 24) == expected


def edge_run(tmp_path, runner, name, init, sets=()):
    """A run of one step of default.xml whose initial agents and bacteria
    are init (the XML of its Init element): its parameter file and its
    saved state."""
    with open(os.path.join(DATA, "default.xml"), encoding="utf-8") as f:
        text = f.read()
    text, count = re.subn(r"<Init>.*?</Init>", f"<Init>{init}</Init>", text, flags=re.S)
    assert count == 1
    params = tmp_path / f"{name}.xml"
    params.write_text(text)
    out = tmp_path / name
    out.mkdir()
    words = [w for item in sets for w in ("--set", item)]
    subprocess.run([runner, str(params), "--seed", "1", "--timesteps", "1", "--state-interval",
                    "1", "-o", str(out)] + words, check=True, capture_output=True)
    return str(params), final_state(str(out))


def test_edge_of_real_states_read_by_granuloma_export(tmp_path, runner, programs):
    c = programs.constants
    last = c.grid_rows - 1
    # Without microglia no phagocyte stands beside the bacteria in the first
    # step: they stay extracellular. A macrophage of the Init element starts
    # infected.
    cases = [("extracellular in the last row", f'<Mtb row="{last}" col="7"/>', (last, 7), None),
             ("inside a macrophage in row 0", '<Mac row="0" col="30"/>', None, (0, 30)),
             ("inside the tissue", '<Mtb row="5" col="5"/>', (5, 5), None)]
    for name, init, extracellular, macrophage in cases:
        sets = ["Mg.initNumber=0"]
        params, state = edge_run(tmp_path, runner, name.replace(" ", "-"), init, sets)
        tables = programs.state(params, state, sets)
        expected = name != "inside the tissue"
        assert bacteria_at_edge(tables, c.grid_rows, c.grid_cols) == expected, name
        # The bacteria are where the parameter file put them.
        cells, agents = tables.compartments, tables.agents
        if extracellular:
            held = cells.numeric("ext_mtb_bacteria") >= 0.5
            assert (extracellular[0], extracellular[1]) in zip(cells.numeric("row")[held],
                                                              cells.numeric("col")[held]), name
        if macrophage:
            mac = (np.array(agents.text("kind")) == "Mac") & \
                (agents.numeric("row") == macrophage[0]) & (agents.numeric("col") == macrophage[1])
            assert agents.numeric("int_mtb_bacteria", blank=0.0)[mac].max() >= 0.5, name


def test_a_state_the_reader_refuses_is_named(tmp_path, runner, programs):
    params, state = edge_run(tmp_path, runner, "cut", '<Mtb row="5" col="5"/>')
    with open(state, encoding="utf-8") as f:
        text = f.read()
    with open(state, "w", encoding="utf-8") as f:
        f.write(text[:len(text) // 2])
    with pytest.raises(StatisticsError, match=re.escape(f"'{state}' cannot be read")):
        programs.state(params, state)
