"""Every reader of a statistics file finds its values by column name: a
column inserted in the middle of a real statistics file (made by
granuloma-run) changes nothing that plot-run.sh draws, that the scenario
check judges, that collect reads (runfiles.Statistics) or that compare
writes."""

import csv
import os
import shutil
import subprocess
import sys

from conftest import DATA, SCRIPTS, STAT_COLUMNS

from granuloma_sweep.collect import finished_runs, run_values
from granuloma_sweep.plan import read_definition
from granuloma_sweep.runfiles import OUTPUTS, Statistics, statistics_path

SWEEP = os.path.join(SCRIPTS, "granuloma-sweep")
PLOT = os.path.join(SCRIPTS, "plot-run.sh")
# Long enough for both windows of the growth test (60 days) and for the
# day-100 row of the area check and the census.
DAYS = 100
# A name with a comma, as some of the table's own names have.
INSERTED = "Inserted, in the middle"


def sweep(runner, *arguments):
    result = subprocess.run([sys.executable, SWEEP, *arguments, "--runner", runner],
                            capture_output=True, text=True)
    assert result.returncode in (0, 1), result.stderr
    return result


def scenario_table(runner, keep, *more):
    """The scenario check's rows and verdict lines (not its time)."""
    result = sweep(runner, "scenarios", DATA, "--scenarios", "default", "--seeds", "1",
                   "--days", str(DAYS), "--out", keep, "--needed", "0", *more)
    lines = [line for line in result.stdout.splitlines() if not line.startswith("Scenario check")]
    assert any(line.startswith("default ") for line in lines), result.stdout + result.stderr
    return lines


def insert_column(path):
    """Rewrites the table with a column in the middle whose values (a
    million and more) would show wherever a reader takes them for
    another."""
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    middle = len(rows[0]) // 2
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        for i, row in enumerate(rows):
            writer.writerow(row[:middle] + [INSERTED if i == 0 else 1000000 + 7 * i]
                            + row[middle:])
    return middle


def plot(runner, csv_path, png):
    result = subprocess.run(["bash", PLOT, csv_path, png, "default.xml"], capture_output=True,
                            text=True, env=dict(os.environ, GRANULOMA_RUN=runner))
    assert result.returncode == 0 and not result.stderr, result.stderr
    with open(png, "rb") as f:
        return f.read()


def collected(keep, steps_per_day):
    """What collect reads of every finished run: its outputs at every day."""
    definition = read_definition(keep)
    _, pairs = finished_runs(keep, definition)
    days = list(range(1, definition["days"] + 1))
    return [run_values(keep, run, row, days, steps_per_day).tolist() for run, row in pairs]


def compared(runner, keep, prefix):
    sweep(runner, "compare", keep, "--label", "default", "--out", prefix)
    with open(prefix + ".csv", encoding="utf-8") as f:
        return f.read()


def test_a_column_inserted_in_the_middle_changes_no_reading(tmp_path, runner, programs):
    spd = programs.constants.steps_per_day
    keep = str(tmp_path / "keep")
    table_before = scenario_table(runner, keep)
    sweep_dir = os.path.join(keep, "default")
    run = os.path.join(sweep_dir, "runs", "s1")
    path = statistics_path(run, 1)
    original = tmp_path / "original" / "seed1.csv"
    original.parent.mkdir()
    shutil.copy(path, original)
    png_before = plot(runner, str(original), str(tmp_path / "original" / "seed1.png"))
    collected_before = collected(sweep_dir, spd)
    compared_before = compared(runner, sweep_dir, str(tmp_path / "before"))

    middle = insert_column(path)
    changed = Statistics(path, spd)
    assert changed.header[middle] == INSERTED
    assert changed.header[middle + 1] == Statistics(str(original), spd).header[middle]

    # Every column of the file reads as before.
    before = Statistics(str(original), spd)
    for name in before.header:
        assert changed.text(name) == before.text(name), name
    assert scenario_table(runner, keep, "--judge-only") == table_before
    png = plot(runner, path, os.path.join(run, "seed1.png"))
    assert png == png_before, "plot-run.sh draws another picture"
    assert collected(sweep_dir, spd) == collected_before
    assert compared(runner, sweep_dir, str(tmp_path / "after")) == compared_before
    # The run is long enough that the judgement read loads, the area check
    # its day-100 row, the census a state, and collect every output.
    fields = next(line for line in table_before if line.startswith("default ")).split()
    assert fields[6] != "-" and fields[14] != "-" and "%(" in fields[17], fields
    assert len(collected_before) == 1 and len(collected_before[0]) == len(OUTPUTS)


def test_plot_names_a_missing_column(tmp_path, runner):
    path = tmp_path / "seed1.csv"
    columns = [c for c in STAT_COLUMNS if c != "NrCaseated"]
    path.write_text(",".join(f'"{c}"' for c in columns) + "\n" +
                    ",".join("0" for _ in columns) + "\n")
    result = subprocess.run(["bash", PLOT, str(path), str(tmp_path / "p.png")],
                            capture_output=True, text=True, env=dict(os.environ,
                                                                     GRANULOMA_RUN=runner))
    assert result.returncode == 1
    assert f"'{path}' has no column 'NrCaseated'." in result.stderr
    assert not (tmp_path / "p.png").exists()
