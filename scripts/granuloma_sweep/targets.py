"""The targets of a calibration: what a lesion must look like, each with its
uncertainty, and how far a particle's runs lie from it.

A targets file is a CSV table with a header. Every row names an output, a
day and an arm, and either a range or a value with a standard deviation:

  output,day,arm,low,high       distance 0 inside [low, high], else the
                                distance to the nearer end over the width
  output,day,arm,value,sd       distance |simulated - value| / sd

One file may hold rows of both kinds when its header has all six columns;
a row then fills one pair and leaves the other empty. The arm is empty for
the runs without interventions, else the NAME of an --arm.

Outputs: the names of runfiles.OUTPUTS; tcell-share, the T cells' share of
the recruited immune cells (Tgam + Tcyt + Treg over those and the
macrophages; microglia live throughout the tissue and are left out); and,
judged at the end of a run (the day must be the last), the fraction of a
particle's seeds in an outcome class (containment, dissemination,
clearance) or reactivated (runfiles.judge since the arm's earliest --at day;
the whole run for the runs without interventions). A particle's value of a
per-day output is the median over its seeds.
"""

import csv
import dataclasses
import math

from .plan import NUMBER, fail
from .runfiles import OUTPUTS

TCELL_SHARE = "tcell-share"
CLASSES = ("containment", "dissemination", "clearance")
REACTIVATED = "reactivated"
# Outputs of a whole run, judged at its end: a fraction of the seeds.
FRACTIONS = CLASSES + (REACTIVATED,)
PER_DAY = tuple(o.name for o in OUTPUTS) + (TCELL_SHARE,)
NAMES = PER_DAY + FRACTIONS
# The arm of the runs without interventions.
PLAIN = ""


@dataclasses.dataclass(frozen=True)
class Target:
    row: int  # the line of the file, for messages
    output: str
    day: int
    arm: str
    low: float = math.nan
    high: float = math.nan
    value: float = math.nan
    sd: float = math.nan

    @property
    def is_range(self):
        return not math.isnan(self.low)

    @property
    def label(self):
        where = f"day {self.day}" + (f", {self.arm}" if self.arm else "")
        what = (f"{self.low:g} to {self.high:g}" if self.is_range
                else f"{self.value:g} +- {self.sd:g}")
        return f"{self.output} ({where}): {what}"

    @property
    def column(self):
        """Its column in a table of particles: output@day, and :arm for an
        arm's target."""
        return f"{self.output}@{self.day}" + (f":{self.arm}" if self.arm else "")

    def distance(self, simulated):
        """How far a simulated value lies from the target; inf for a value
        the runs do not have (NaN)."""
        if math.isnan(simulated):
            return math.inf
        if self.is_range:
            if self.low <= simulated <= self.high:
                return 0.0
            nearer = self.low if simulated < self.low else self.high
            return abs(simulated - nearer) / (self.high - self.low)
        return abs(simulated - self.value) / self.sd


def distance(targets, values):
    """A particle's distance: the Euclidean norm of its distances to every
    target (values: one simulated value per target)."""
    parts = [t.distance(v) for t, v in zip(targets, values)]
    if any(math.isinf(p) for p in parts):
        return math.inf
    return math.sqrt(sum(p * p for p in parts))


def _number(text, what, row, path):
    text = text.strip()
    if not NUMBER.fullmatch(text):
        fail(f"{path}: row {row}: {what} '{text}' is not a number")
    value = float(text)
    if not math.isfinite(value):
        fail(f"{path}: row {row}: {what} must be finite")
    return value


def read_targets(path, days, arms):
    """The targets of a file, checked against the runs: every output known,
    every day within 1 to days (the outputs of a whole run on the last
    day), every arm given (arms: the names of --arm), every range with
    low < high and every sd above 0. The first fault ends the calibration
    with one line naming the row."""
    try:
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
    except OSError:
        fail(f"Failed to open file '{path}'.")
    except UnicodeDecodeError:
        fail(f"{path}: not a UTF-8 text file")
    if not rows:
        fail(f"{path}: empty; the first line names the columns, e.g. "
             "output,day,arm,low,high")
    header = [h.strip() for h in rows[0]]
    needed = ("output", "day", "arm")
    missing = [c for c in needed if c not in header]
    has_range = "low" in header and "high" in header
    has_value = "value" in header and "sd" in header
    if missing or not (has_range or has_value):
        fail(f"{path}: the header must name output, day, arm and low, high (a range) or "
             f"value, sd (a value and its standard deviation); it names {', '.join(header)}")
    at = {name: i for i, name in enumerate(header)}
    targets = []
    for line, row in enumerate(rows[1:], start=2):
        if not any(cell.strip() for cell in row):
            continue
        if len(row) != len(header):
            fail(f"{path}: row {line}: {len(row)} fields, the header names {len(header)}")

        def cell(name):
            return row[at[name]].strip() if name in at else ""

        output = cell("output")
        if output not in NAMES:
            fail(f"{path}: row {line}: unknown output '{output}' (known: {', '.join(NAMES)})")
        day_text = cell("day")
        if not day_text.isdigit():
            fail(f"{path}: row {line}: day '{day_text}' is not a whole day")
        day = int(day_text)
        if not 1 <= day <= days:
            fail(f"{path}: row {line}: day {day} lies outside the runs' days 1 to {days} "
                 "(--days)")
        if output in FRACTIONS and day != days:
            fail(f"{path}: row {line}: {output} is judged at the end of a run: its day is "
                 f"the last, {days} (--days)")
        arm = cell("arm")
        if arm != PLAIN and arm not in arms:
            given = ", ".join(arms) if arms else "none"
            fail(f"{path}: row {line}: arm '{arm}' is not given (--arm NAME:...; given: "
                 f"{given}); leave it empty for the runs without interventions")
        ranged = bool(cell("low") or cell("high"))
        valued = bool(cell("value") or cell("sd"))
        if ranged == valued:
            fail(f"{path}: row {line}: give low and high, or value and sd")
        if ranged:
            low = _number(cell("low"), "low", line, path)
            high = _number(cell("high"), "high", line, path)
            if low >= high:
                fail(f"{path}: row {line}: the range {low:g} to {high:g} is empty: low must "
                     "be below high")
            targets.append(Target(line, output, day, arm, low=low, high=high))
        else:
            value = _number(cell("value"), "value", line, path)
            sd = _number(cell("sd"), "sd", line, path)
            if sd <= 0:
                fail(f"{path}: row {line}: sd must be above 0 (got {sd:g})")
            targets.append(Target(line, output, day, arm, value=value, sd=sd))
    if not targets:
        fail(f"{path}: no targets")
    return targets
