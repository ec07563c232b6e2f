"""The files of one run of a sweep: its statistics table (seed<N>.csv, a row
every --csv-interval steps and one at the step it stopped), its final state,
and what they say about the run.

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

Reactivation, as the scenario check (scripts/scenarios.sh) judges a run:

  growing     the living load (living extracellular plus intracellular) of
              the last 30 daily rows is larger than that of the 30 before, by
              the model's one-sided Welch test at 0.05 (stats.growth_test);
              fewer than 60 daily rows: not growing
  meningitis  some row's "Meningitis" column says "yes"
  edge        the final state holds bacteria (at least 0.5, extracellular in
              a compartment or inside a macrophage or microglial cell standing
              there) in an outermost row or column of the tissue
"""

import csv
import dataclasses
import math
import os
import re

import numpy as np

from .plan import STEPS_PER_DAY
from .stats import growth_test

CLEARED = "bacteria cleared"
STATE_NAME = re.compile(r"^(\d+)d(\d\d)h(\d\d)m\.state$")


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


class StatisticsError(Exception):
    pass


class Statistics:
    """A run's statistics table, column by column."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path, newline="", encoding="utf-8") as f:
                rows = list(csv.reader(f))
        except OSError as e:
            raise StatisticsError(f"Failed to open file '{path}'.") from e
        if not rows or "time" not in rows[0]:
            raise StatisticsError(f"'{path}' is no statistics file")
        self.header = rows[0]
        # A row cut short by a run that was stopped while writing is no row.
        self.rows = [r for r in rows[1:] if len(r) == len(self.header)]
        self._index = {name: i for i, name in enumerate(self.header)}
        self.times = self.numeric("time").astype(np.int64)

    def text(self, column):
        i = self._column(column)
        return [r[i] for r in self.rows]

    def numeric(self, column):
        i = self._column(column)
        try:
            return np.array([float(r[i]) for r in self.rows], dtype=float)
        except ValueError as e:
            raise StatisticsError(f"'{self.path}': column '{column}': {e}") from e

    def _column(self, column):
        if column not in self._index:
            raise StatisticsError(f"'{self.path}' has no column '{column}'")
        return self._index[column]

    def at_days(self, days, series, cleared):
        """The values of series (one per row) at the steps of the given days;
        after the last row of a cleared run its last value; else NaN."""
        result = np.full(len(days), np.nan)
        where = {int(t): i for i, t in enumerate(self.times)}
        for k, day in enumerate(days):
            step = int(round(day * STEPS_PER_DAY))
            if step in where:
                result[k] = series[where[step]]
            elif cleared and len(self.times) and step > self.times[-1]:
                result[k] = series[-1]
        return result

    def daily(self, series):
        """The rows of whole days (as the scenario check samples them):
        their days and values."""
        keep = self.times % STEPS_PER_DAY == 0
        return self.times[keep] // STEPS_PER_DAY, series[keep]


def statistics_path(directory, seed):
    return os.path.join(directory, f"seed{seed}.csv")


def final_state(directory):
    """The run's latest state file (by the simulated time in its name), or
    None."""
    best = None
    try:
        names = os.listdir(directory)
    except OSError:
        return None
    for name in names:
        m = STATE_NAME.match(name)
        if m:
            minutes = (int(m.group(1)) * 24 + int(m.group(2))) * 60 + int(m.group(3))
            if best is None or minutes > best[0]:
                best = (minutes, name)
    return os.path.join(directory, best[1]) if best else None


def bacteria_at_edge(path):
    """Whether a saved state holds bacteria (at least 0.5) in an outermost
    row or column: extracellular in a compartment (the 8th line of its
    GridCell record) or inside a macrophage or microglial cell (the 8th line
    after Mac_Start or Mg_Start; row and column are its 5th and 6th)."""
    rows = cols = None
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [line.rstrip("\n") for line in f]
    for i, line in enumerate(lines):
        if line == "GrGrid_Start" and rows is None:
            rows, cols = int(lines[i + 1]), int(lines[i + 2])
            break
    if rows is None:
        raise StatisticsError(f"'{path}' holds no grid")

    def at_edge(r, c):
        return r == 0 or r == rows - 1 or c == 0 or c == cols - 1

    def number(k):
        try:
            return float(lines[k])
        except (IndexError, ValueError):
            return math.nan

    for i, line in enumerate(lines):
        if line == "GridCell_Start":
            r, c, count = number(i + 1), number(i + 2), number(i + 8)
        elif line in ("Mac_Start", "Mg_Start"):
            r, c, count = number(i + 5), number(i + 6), number(i + 8)
        else:
            continue
        if at_edge(r, c) and count >= 0.5:
            return True
    return False


@dataclasses.dataclass
class Judgement:
    final_day: float
    load_before: float  # the living load 31 daily rows before the last
    load_end: float
    p: float  # NaN with fewer than 60 daily rows
    growing: bool
    meningitis: bool
    edge: bool | None  # None without a state file

    @property
    def reactivated(self):
        return self.growing or self.meningitis or bool(self.edge)


def judge(directory, seed, table=None):
    """Whether the run in directory reactivated, as the scenario check judges
    (table: its statistics, when already read)."""
    if table is None:
        table = Statistics(statistics_path(directory, seed))
    _, load = table.daily(LIVING.of(table))
    n = len(load)
    if n >= 60:
        p = growth_test(load[n - 60:n - 30], load[n - 30:])
        before, end, growing = load[n - 31], load[n - 1], p < 0.05
    else:
        p, growing = math.nan, False
        before = math.nan
        end = load[-1] if n else math.nan
    meningitis = any(v == "yes" for v in table.text("Meningitis"))
    state = final_state(directory)
    edge = bacteria_at_edge(state) if state else None
    final_day = table.times[-1] / STEPS_PER_DAY if len(table.times) else math.nan
    return Judgement(final_day, before, end, p, growing, meningitis, edge)
