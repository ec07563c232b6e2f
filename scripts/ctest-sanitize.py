#!/usr/bin/env python3
"""Runs every test of a sanitizer build (ctest in the current directory).

The leak checker stops all threads of a process at its exit to scan their
stacks. When a thread is itself just ending (Qt's threads are detached, so a
finished simulation or X event thread may still be tearing down while the
program exits), the checker's own tracer can crash: "Tracer caught signal 11"
and "LeakSanitizer has encountered a fatal error", with no leak found. That
is a fault of the checker, not of the program, so a test whose failure output
carries that crash, and nothing else of the sanitizers, runs once more. Any
other failure fails at once, and so does a test that fails again.

Usage: ctest-sanitize.py JOBS
"""

import re
import subprocess
import sys
import xml.etree.ElementTree as ET

TRACER_CRASH = "LeakSanitizer has encountered a fatal error"
TRACER_SIGNAL = "Tracer caught signal"
# What a real finding of the sanitizers prints.
FINDINGS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def tracer_crash_only(output):
    return (TRACER_CRASH in output and TRACER_SIGNAL in output
            and not any(f in output for f in FINDINGS))


def failed_tests(junit_path):
    """The failed tests of a JUnit report, each with its output."""
    failed = {}
    for case in ET.parse(junit_path).getroot().iter("testcase"):
        if case.get("status") not in ("fail", "failed") and case.find("failure") is None:
            continue
        out = case.find("system-out")
        failed[case.get("name")] = out.text if out is not None and out.text else ""
    return failed


def main():
    jobs = sys.argv[1] if len(sys.argv) > 1 else "2"
    junit = "Testing/sanitize-junit.xml"
    status = subprocess.call(
        ["ctest", "--output-on-failure", "-j", jobs, "--output-junit", junit])
    if status == 0:
        return 0
    failed = failed_tests(junit)
    if not failed:
        return status
    real = [name for name, output in failed.items() if not tracer_crash_only(output)]
    if real:
        print("Failed under the sanitizers: " + ", ".join(sorted(real)), file=sys.stderr)
        return status
    names = sorted(failed)
    print("The leak checker crashed at the exit of " + ", ".join(names) +
          " (no finding); running once more.", file=sys.stderr)
    pattern = "^(" + "|".join(re.escape(n) for n in names) + ")$"
    return subprocess.call(["ctest", "--output-on-failure", "-R", pattern])


if __name__ == "__main__":
    sys.exit(main())
