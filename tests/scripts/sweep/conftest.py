"""Fixtures of the granuloma-sweep unit tests: the package from the source
tree, the model's programs (granuloma-run, given as --runner as CTest does,
else GRANULOMA_RUN, else the source tree's build/run/granuloma-run, and
granuloma-export beside it), and small sweep directories written by hand
(statistics tables, summary rows) so that collect and compare can be
checked without running the model."""

import csv
import json
import os
import sys

import pytest

sys.dont_write_bytecode = True
SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                       os.pardir, "scripts")
sys.path.insert(0, os.path.normpath(SCRIPTS))
DATA = os.path.normpath(os.path.join(SCRIPTS, os.pardir, "data"))

from granuloma_sweep.constants import Constants  # noqa: E402
from granuloma_sweep.runfiles import Programs  # noqa: E402

# The constants of the stand-in runner: a model of another making, so that
# a value the package wrote down for itself shows.
FAKE_CONSTANTS = Constants(steps_per_day=24, minutes_per_step=60, substeps_per_step=10,
                           substep_seconds=360, grid_rows=12, grid_cols=9,
                           compartment_side_um=50, max_time=100000)


def pytest_addoption(parser):
    parser.addoption("--runner", default=os.environ.get("GRANULOMA_RUN") or os.path.normpath(
        os.path.join(SCRIPTS, os.pardir, "build", "run", "granuloma-run")),
        help="the granuloma-run program of the tests that run the model")


@pytest.fixture(scope="session")
def runner(request):
    program = request.config.getoption("--runner")
    assert os.access(program, os.X_OK), f"granuloma-run not found at '{program}' (give --runner)"
    return program


@pytest.fixture(scope="session")
def programs(runner):
    return Programs(runner)


class FakePrograms:
    """The programs of a model of FAKE_CONSTANTS, for judgements of files
    written by hand (no saved state to read)."""
    constants = FAKE_CONSTANTS
    runner = "/nonexistent/granuloma-run"

    def state(self, *arguments):
        raise AssertionError("no state should be read")

# The statistics table's columns as granuloma-run writes them.
STAT_COLUMNS = [
    "time", "Mac", "Mr", "Mi", "Mci", "Ma", "Md", "Mg", "Mg,ram", "Mg,r", "Mg,i", "Mg,ci", "Mg,a",
    "Mg,d", "Tgam", "Tgam a", "Tgam reg", "Tgam d", "Tcyt", "Tcyt a", "Tcyt reg", "Tcyt d",
    "Treg", "Treg r", "Treg d", "Int. Mtb.", "Ext. Mtb.", "Int. Mtb. (men.)",
    "Ext. Mtb. (men.)", "TNF", "CCL2", "CCL5", "CXCL9", "AreaTNF", "AreaCellDensity",
    "Outcome (1)", "Outcome (2)", "NrSourcesMac", "NrSourcesTgam", "NrSourcesTcyt",
    "NrSourcesTreg", "NrCaseated", "NonRepl Ext. Mtb.", "MacApoptosisTNF", "MrApoptTNF",
    "Mi&MciApoptTNF", "MaApoptTNF", "TcellApoptTNF", "MrActivationTNF", "MiActivationTNF",
    "Proliferation Mg,ram", "Proliferation Mg,react", "Meningitis"]
SUMMARY_COLUMNS = ["parameter file", "set", "seed", "stop reason", "final step", "Ext. Mtb.",
                   "Int. Mtb.", "Mac", "Mg", "Tgam", "Tcyt", "Treg", "AreaTNF", "NrCaseated",
                   "Outcome (1)", "Outcome (2)"]


def write_statistics(path, rows):
    """rows: dicts of column -> value; unnamed columns are 0 ("None" and
    "no" for the text columns)."""
    defaults = {"Outcome (1)": "None", "Outcome (2)": "None", "Meningitis": "no"}
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, quoting=csv.QUOTE_NONNUMERIC, lineterminator="\n")
        writer.writerow(STAT_COLUMNS)
    with open(path, "a", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        for row in rows:
            writer.writerow([row.get(c, defaults.get(c, 0)) for c in STAT_COLUMNS])


def summary_row(params, set_text, seed, stop="time limit reached", outcome="Containment"):
    return {"parameter file": params, "set": set_text, "seed": seed, "stop reason": stop,
            "final step": 0, "Ext. Mtb.": 0, "Int. Mtb.": 0, "Mac": 0, "Mg": 0, "Tgam": 0,
            "Tcyt": 0, "Treg": 0, "AreaTNF": 0, "NrCaseated": 0, "Outcome (1)": outcome,
            "Outcome (2)": "None"}


def write_summary(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, SUMMARY_COLUMNS, quoting=csv.QUOTE_NONNUMERIC,
                                lineterminator="\n")
        writer.writeheader()
        writer.writerows(rows)


def write_definition(directory, definition):
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, "sweep.json"), "w", encoding="utf-8") as f:
        json.dump(definition, f)


@pytest.fixture
def fake_runner(tmp_path):
    """A stand-in for granuloma-run that logs its arguments and refuses, as
    the real one does, a value with a fraction for parameters whose name
    ends in "Int", values of Tcell.probRec above 1, Combo.a and Combo.b
    whose sum exceeds 1.5 (a check of two values together), and any word
    holding "BAD". Asked for its constants (not logged), it names
    FAKE_CONSTANTS."""
    log = tmp_path / "runner-calls"
    program = tmp_path / "granuloma-run"
    constants = "".join(f"{name}={getattr(FAKE_CONSTANTS, name)}\\n"
                        for name in FAKE_CONSTANTS.__dataclass_fields__)
    program.write_text(f"""#!/bin/bash
if [[ $1 == --constants ]]; then
    printf '{constants}'
    exit 0
fi
echo "$*" >>{log}
for word in "$@"; do
    case $word in
        *BAD*) echo "refused: $word" >&2; exit 1 ;;
        *Int=*.*) echo "Value of attribute '${{word%%=*}}' must be an integer" >&2; exit 1 ;;
        Tcell.probRec=*)
            v=${{word#*=}}
            if awk -v v="$v" 'BEGIN {{ exit !(v > 1) }}'; then
                echo "Value of attribute 'Tcell/@probRec' must be in the range [0,1]" >&2
                exit 1
            fi ;;
    esac
done
sum=0
for word in "$@"; do
    case $word in
        Combo.[ab]=*) sum=$(awk -v s="$sum" -v v="${{word#*=}}" 'BEGIN {{ print s + v }}') ;;
    esac
done
if awk -v s="$sum" 'BEGIN {{ exit !(s > 1.5) }}'; then
    echo "Combo.a plus Combo.b must not exceed 1.5" >&2
    exit 1
fi
exit 0
""")
    program.chmod(0o755)
    params = tmp_path / "params.xml"
    params.write_text("<Parameters/>\n")
    return str(program), str(params), log
