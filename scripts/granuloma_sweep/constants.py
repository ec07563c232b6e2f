"""The model's fixed quantities, as the runner states them: granuloma-run
--constants prints one "name=value" line each. Nothing in this package
writes them down again; a sweep, a judgement or a table asks the runner that
made (or will make) its runs, once per program."""

import dataclasses
import functools
import re
import subprocess

from .plan import fail

INTEGER = re.compile(r"^[+-]?\d+$")


@dataclasses.dataclass(frozen=True)
class Constants:
    steps_per_day: int
    minutes_per_step: int
    substeps_per_step: int
    substep_seconds: float
    grid_rows: int
    grid_cols: int
    compartment_side_um: float  # side of a compartment in micrometres
    max_time: int  # the last time step a run can reach


NAMES = tuple(field.name for field in dataclasses.fields(Constants))


def parse(text, program="granuloma-run"):
    """The constants of the lines "name=value"; names this package does not
    use are passed over."""
    values = {}
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        name, sep, value = line.partition("=")
        if not sep:
            fail(f"'{program} --constants' printed '{line}', not name=value")
        value = value.strip()
        try:
            values[name.strip()] = int(value) if INTEGER.fullmatch(value) else float(value)
        except ValueError:
            fail(f"'{program} --constants': '{value}' of {name} is not a number")
    missing = [n for n in NAMES if n not in values]
    if missing:
        fail(f"'{program} --constants' does not name {', '.join(missing)}")
    return Constants(**{n: values[n] for n in NAMES})


@functools.lru_cache(maxsize=None)
def of(program):
    """The constants of a granuloma-run program (asked once per program)."""
    try:
        result = subprocess.run([program, "--constants"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True)
    except OSError as e:
        fail(f"granuloma-run cannot be started at '{program}': {e.strerror}")
    if result.returncode != 0:
        message = result.stderr.strip() or f"status {result.returncode}"
        fail(f"'{program} --constants' failed: {message}")
    return parse(result.stdout, program)
