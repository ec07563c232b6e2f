"""The model's constants as the package takes them from granuloma-run
--constants: equal to what the runner prints, and in agreement with what
the runner and granuloma-export write (rows a day apart, state names, the
grid of the tissue)."""

import os
import subprocess

import numpy as np
import pytest
from conftest import DATA

from granuloma_sweep import constants
from granuloma_sweep.plan import SweepError
from granuloma_sweep.runfiles import Statistics, final_state, state_at, statistics_path


def test_the_package_takes_every_constant_the_runner_prints(runner):
    printed = subprocess.run([runner, "--constants"], capture_output=True, text=True,
                             check=True).stdout
    values = dict(line.split("=", 1) for line in printed.splitlines() if line)
    taken = constants.of(runner)
    for name in constants.NAMES:
        assert name in values, f"granuloma-run --constants does not print {name}"
        assert getattr(taken, name) == float(values[name]), name


def test_constants_agree_with_the_files_of_a_run(tmp_path, runner, programs):
    c = programs.constants
    out = tmp_path / "run"
    out.mkdir()
    params = os.path.join(DATA, "default.xml")
    subprocess.run([runner, params, "--seed", "2", "--days", "2", "--csv-interval",
                    str(c.steps_per_day), "--state-interval", str(c.steps_per_day),
                    "-o", str(out)], check=True, capture_output=True)
    # A row a day: the steps of days 1 and 2.
    table = Statistics(statistics_path(str(out), 2), c.steps_per_day)
    days, _ = table.daily(table.numeric("time"))
    assert list(days) == [1, 2]
    # The state of day 1 is named after its simulated time.
    assert os.path.basename(state_at(str(out), c.steps_per_day, c.minutes_per_step)) == \
        "001d00h00m.state"
    # The tissue of a state: grid_rows x grid_cols compartments of
    # compartment_side_um, positions at their centres.
    cells = programs.state(params, final_state(str(out))).compartments
    rows, cols = cells.numeric("row"), cells.numeric("col")
    assert len(rows) == c.grid_rows * c.grid_cols
    assert (rows.max(), cols.max()) == (c.grid_rows - 1, c.grid_cols - 1)
    np.testing.assert_allclose(cells.numeric("x_um"), (cols + 0.5) * c.compartment_side_um)
    np.testing.assert_allclose(cells.numeric("y_um"), (rows + 0.5) * c.compartment_side_um)


@pytest.mark.parametrize("text, message", [
    ("steps_per_day=144\n", "does not name minutes_per_step"),
    ("steps_per_day 144\n", "not name=value"),
    ("steps_per_day=many\n", "'many' of steps_per_day is not a number"),
])
def test_what_the_runner_prints_must_be_whole(text, message):
    with pytest.raises(SweepError, match=message):
        constants.parse(text)


def test_a_runner_that_cannot_tell_its_constants_is_named(tmp_path):
    old = tmp_path / "granuloma-run"
    old.write_text("#!/bin/bash\necho \"unrecognised option '$1'\" >&2\nexit 1\n")
    old.chmod(0o755)
    with pytest.raises(SweepError, match="unrecognised option '--constants'"):
        constants.of(str(old))
