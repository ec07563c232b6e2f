"""The files of one run: its statistics table (seed<N>.csv, a row every
--csv-interval steps and one at the step it stopped), its saved states, and
what they say about the run. Every table is read by its column names, and a
saved state through granuloma-export (the model's own reader), never by the
position of a line.

Outputs: the quantities collect analyses, each from the columns of a
statistics row. Bacteria held in caseum (extracellular, "NonRepl Ext. Mtb.")
do not replicate: the living extracellular load leaves them out.

A run's value at a day: the row of that day's step. A run that stopped on
clearance has no rows after its stop; its last row (no bacteria, the tissue
as it was then) stands for every later day. For the bacterial outputs that
is exact, since no bacterium can appear once all are gone; for cells, area
and caseum it is the last observation carried forward, the run's tissue
frozen at clearance. Leaving cleared runs out instead would condition every
later day on not clearing and drop exactly the samples whose parameters
clear. A row missing for any other reason (a run that has not finished, a
table cut short) leaves the run out at that day (NaN).

The judgement of a run (judge), the one the scenario check, compare and any
other reader use:

  living load  living extracellular plus intracellular bacteria, in the
               rows of whole days (day 1, 2, ...)
  growing      the living load of the last 30 daily rows is larger than that
               of the 30 before, by the model's one-sided Welch test at 0.05
               (stats.growth_test); fewer than 60 daily rows: not growing
  meningitis   some row's "Meningitis" column says "yes"
  edge         the final state holds bacteria (at least 0.5, extracellular in
               a compartment or inside a macrophage or microglial cell
               standing there) in an outermost row or column of the tissue
  late trend   in a run of at least 200 daily rows: the same test of the last
               30 days against days 101 to 130, and the least living load
               from day 100 on (whether living bacteria stay, neither
               vanishing nor growing)

Since a day (an intervention's, judge(..., since=DAY)): what happened after
it. Growing compares the living load of the 30 daily rows after that day
with that of the last 30 by the same test (two windows of half the days
after it each when fewer than 60 follow, at least 2 each, else not
growing), and needs the later window's mean to exceed both the earlier
one's and the load on that day by at least one bacterium: a walled-in
pocket at its growth bound of 200 that a phagocyte dips into after the
day (178 to 200 in the first window, 200 in the last) is, by the test
alone, growing, yet it ends where it was. Meningitis counts only rows
after that day; the edge is the final state's.
"""

import csv
import dataclasses
import math
import os
import re
import shutil
import subprocess
import tempfile

import numpy as np

from . import constants
from .stats import growth_test

CLEARED = "bacteria cleared"
TIME_LIMIT = "time limit reached"
STATE_NAME = re.compile(r"^(\d+)d(\d\d)h(\d\d)m\.state$")
# The windows of the growth test: 30 daily values each.
WINDOW = 30
# Growth after an intervention: at least this many bacteria above the first
# window's mean and the load on the intervention day.
LEAST_GROWTH = 1.0
# The late trend: the load from this day on, and the window after it.
LATE_DAY = 100
LATE_RUN_DAYS = 200
# At least this many bacteria make a compartment or a phagocyte hold some.
HOLDS = 0.5
PHAGOCYTES = ("Mac", "Mg")
T_CELLS = ("Tgam", "Tcyt", "Treg")


@dataclasses.dataclass(frozen=True)
class Output:
    name: str  # lowercase words, for file names and the "output" column
    title: str
    columns: tuple  # (column, sign) pairs summed

    def of(self, table):
        return sum(sign * table.numeric(column) for column, sign in self.columns)


OUTPUTS = (
    Output("living-extracellular", "living extracellular Mtb",
           (("Ext. Mtb.", 1), ("NonRepl Ext. Mtb.", -1))),
    Output("intracellular", "intracellular Mtb", (("Int. Mtb.", 1),)),
    Output("living", "living Mtb (extracellular + intracellular)",
           (("Ext. Mtb.", 1), ("NonRepl Ext. Mtb.", -1), ("Int. Mtb.", 1))),
    Output("caseated", "caseated compartments", (("NrCaseated", 1),)),
    Output("area", "granuloma area (AreaTNF)", (("AreaTNF", 1),)),
    Output("macrophages", "macrophages", (("Mac", 1),)),
    Output("tgam", "Tgam", (("Tgam", 1),)),
    Output("tcyt", "Tcyt", (("Tcyt", 1),)),
    Output("treg", "Treg", (("Treg", 1),)),
)
LIVING = OUTPUTS[2]
# compare tests every cell kind, microglia among them.
COMPARED = OUTPUTS + (Output("microglia", "microglia", (("Mg", 1),)),)


class StatisticsError(Exception):
    """A run's file that is missing, cannot be read or lacks what is asked."""


class Table:
    """A CSV table with a header, column by column, by name."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path, newline="", encoding="utf-8") as f:
                rows = list(csv.reader(f))
        except OSError as e:
            raise StatisticsError(f"Failed to open file '{path}'.") from e
        if not rows:
            raise StatisticsError(f"'{path}' is empty")
        self.header = rows[0]
        # A row cut short by a program that was stopped while writing is no row.
        self.rows = [r for r in rows[1:] if len(r) == len(self.header)]
        self._index = {name: i for i, name in enumerate(self.header)}

    def has(self, column):
        return column in self._index

    def text(self, column):
        i = self._column(column)
        return [r[i] for r in self.rows]

    def numeric(self, column, blank=None):
        """The column as numbers; an empty field is blank (when given)."""
        i = self._column(column)
        try:
            return np.array([blank if blank is not None and r[i] == "" else float(r[i])
                             for r in self.rows], dtype=float)
        except ValueError as e:
            raise StatisticsError(f"'{self.path}': column '{column}': {e}") from e

    def _column(self, column):
        if column not in self._index:
            raise StatisticsError(f"'{self.path}' has no column '{column}'")
        return self._index[column]


class Statistics(Table):
    """A run's statistics table; its "time" column counts time steps, of
    which steps_per_day make a day."""

    def __init__(self, path, steps_per_day):
        super().__init__(path)
        if not self.has("time"):
            raise StatisticsError(f"'{path}' is no statistics file")
        self.steps_per_day = steps_per_day
        self.times = self.numeric("time").astype(np.int64)

    def row_at(self, step):
        """The index of the row of a time step, or None."""
        where = np.flatnonzero(self.times == step)
        return int(where[0]) if len(where) else None

    def at_days(self, days, series, cleared):
        """The values of series (one per row) at the steps of the given days;
        after the last row of a cleared run its last value; else NaN."""
        result = np.full(len(days), np.nan)
        where = {int(t): i for i, t in enumerate(self.times)}
        for k, day in enumerate(days):
            step = int(round(day * self.steps_per_day))
            if step in where:
                result[k] = series[where[step]]
            elif cleared and len(self.times) and step > self.times[-1]:
                result[k] = series[-1]
        return result

    def daily(self, series):
        """The rows of whole days: their days and values."""
        keep = self.times % self.steps_per_day == 0
        return self.times[keep] // self.steps_per_day, series[keep]


def statistics_path(directory, seed):
    return os.path.join(directory, f"seed{seed}.csv")


# ---------------------------------------------------------------------------
# Saved states


def state_files(directory):
    """The state files of a run directory by simulated time: (minutes, path)
    in the order of time; none for a missing directory."""
    try:
        names = os.listdir(directory)
    except OSError:
        return []
    found = []
    for name in names:
        m = STATE_NAME.match(name)
        if m:
            minutes = (int(m.group(1)) * 24 + int(m.group(2))) * 60 + int(m.group(3))
            found.append((minutes, os.path.join(directory, name)))
    return sorted(found)


def final_state(directory):
    """The run's latest state file (by the simulated time in its name), or
    None."""
    found = state_files(directory)
    return found[-1][1] if found else None


def state_at(directory, step, minutes_per_step):
    """The state file of a time step, or None."""
    for minutes, path in state_files(directory):
        if minutes == step * minutes_per_step:
            return path
    return None


def sets_in_effect(sets, ats, step, steps_per_day):
    """The --set items of a run's parameters at a time step: its own, then
    each --at change (DAY:GROUP.attribute=VALUE) that took effect before
    that step, in the order of their days (a change holds from the step
    after its day's last one)."""
    words = [f"{name}={value}" for name, value in sets]
    changes = []
    for at in ats:
        day, _, assignment = at.partition(":")
        if float(day) * steps_per_day < step:
            changes.append((float(day), assignment))
    changes.sort(key=lambda change: change[0])
    return words + [assignment for _, assignment in changes]


@dataclasses.dataclass
class State:
    """A saved state as granuloma-export's tables: one row per compartment
    and one per agent."""
    compartments: Table
    agents: Table


def read_state(export, params, path, sets=()):
    """A saved state, read by granuloma-export with the parameter file and
    the --set items in effect when it was saved."""
    with tempfile.TemporaryDirectory(prefix="granuloma-state-") as out:
        command = [export, params, path, "--out", out]
        for word in sets:
            command += ["--set", word]
        try:
            result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                    text=True)
        except OSError as e:
            raise StatisticsError(f"granuloma-export cannot be started at '{export}': "
                                  f"{e.strerror}") from e
        if result.returncode != 0:
            message = " ".join(result.stderr.split()) or f"status {result.returncode}"
            raise StatisticsError(f"'{path}' cannot be read: {message}")
        return State(Table(os.path.join(out, "compartments.csv")),
                     Table(os.path.join(out, "agents.csv")))


def bacteria_at_edge(state, rows, cols):
    """Whether the state holds bacteria (at least 0.5) in an outermost row or
    column of a tissue of rows x cols compartments: extracellular in a
    compartment, or inside a macrophage or microglial cell standing there."""

    def at_edge(r, c):
        return (r == 0) | (r == rows - 1) | (c == 0) | (c == cols - 1)

    cells = state.compartments
    extracellular = cells.numeric("ext_mtb_bacteria") >= HOLDS
    if np.any(extracellular & at_edge(cells.numeric("row"), cells.numeric("col"))):
        return True
    agents = state.agents
    phagocyte = np.isin(agents.text("kind"), PHAGOCYTES)
    inside = agents.numeric("int_mtb_bacteria", blank=0.0) >= HOLDS
    return bool(np.any(phagocyte & inside & at_edge(agents.numeric("row"),
                                                    agents.numeric("col"))))


class Programs:
    """The model's programs a judgement asks: granuloma-run (its constants)
    and granuloma-export beside it (its reading of saved states)."""

    def __init__(self, runner):
        self.runner = runner
        self._export = None

    @property
    def constants(self):
        return constants.of(self.runner)

    @property
    def export(self):
        if self._export is None:
            beside = os.path.join(os.path.dirname(self.runner), "granuloma-export")
            found = beside if os.access(beside, os.X_OK) else shutil.which("granuloma-export")
            if not found:
                raise StatisticsError(f"granuloma-export not found beside '{self.runner}' "
                                      "nor on the PATH")
            self._export = found
        return self._export

    def state(self, params, path, sets=()):
        return read_state(self.export, params, path, sets)


# ---------------------------------------------------------------------------
# The judgement


@dataclasses.dataclass
class Judgement:
    final_day: float
    load_before: float  # the living load 31 daily rows before the last (on the
    # day since, when judged since a day)
    load_end: float
    p: float  # NaN with fewer than 60 daily rows
    growing: bool
    meningitis: bool
    edge: bool | None  # None without a state file
    p_day101: float  # the last 30 days against days 101 to 130; NaN if too short
    least_from_day100: float  # NaN if too short

    @property
    def reactivated(self):
        return self.growing or self.meningitis or bool(self.edge)


def state_step(path, minutes_per_step):
    m = STATE_NAME.match(os.path.basename(path))
    minutes = (int(m.group(1)) * 24 + int(m.group(2))) * 60 + int(m.group(3))
    return minutes // minutes_per_step


def growth_since(days, load, since):
    """The living load's growth after day since: the one-sided test of the
    WINDOW daily rows after it against the last WINDOW (half the rows after
    it each when fewer follow), and a rise of at least LEAST_GROWTH above
    the first window and the load on day since. Returns (p, load on day
    since, growing); p NaN with fewer than 2 rows per window."""
    after = days > since
    rows = load[after]
    on_day = load[days == since]
    start = float(on_day[0]) if len(on_day) else math.nan
    width = min(WINDOW, len(rows) // 2)
    if width < 2:
        return math.nan, start, False
    first, last = rows[:width], rows[len(rows) - width:]
    p = growth_test(first, last)
    reference = max(float(np.mean(first)), start) if math.isfinite(start) else float(np.mean(first))
    grown = float(np.mean(last)) - reference >= LEAST_GROWTH
    return p, start, p < 0.05 and grown


def judge(directory, seed, programs, params, sets=(), ats=(), table=None, since=None):
    """The judgement of the run in directory, made with the parameter file
    params, its --set items (name, value) and --at texts (table: its
    statistics, when already read); since: judge what happened after that
    day only (see the module's description)."""
    c = programs.constants
    if table is None:
        table = Statistics(statistics_path(directory, seed), c.steps_per_day)
    days, load = table.daily(LIVING.of(table))
    n = len(load)
    end = load[-1] if n else math.nan
    if since is not None:
        p, before, growing = growth_since(days, load, since)
    elif n >= 2 * WINDOW:
        p = growth_test(load[n - 2 * WINDOW:n - WINDOW], load[n - WINDOW:])
        before, growing = load[n - WINDOW - 1], p < 0.05
    else:
        p, growing = math.nan, False
        before = math.nan
    p_day101 = least = math.nan
    late = (days > LATE_DAY) & (days <= LATE_DAY + WINDOW)
    if n >= LATE_RUN_DAYS and np.count_nonzero(late) == WINDOW:
        p_day101 = growth_test(load[late], load[n - WINDOW:])
        least = float(load[days >= LATE_DAY].min())
    flags = table.text("Meningitis")
    if since is not None:
        flags = [v for v, t in zip(flags, table.times) if t > since * c.steps_per_day]
    meningitis = any(v == "yes" for v in flags)
    state = final_state(directory)
    edge = None
    if state:
        step = state_step(state, c.minutes_per_step)
        tables = programs.state(params, state, sets_in_effect(sets, ats, step, c.steps_per_day))
        edge = bacteria_at_edge(tables, c.grid_rows, c.grid_cols)
    final_day = table.times[-1] / c.steps_per_day if len(table.times) else math.nan
    return Judgement(final_day, before, end, p, growing, meningitis, edge, p_day101, least)
