"""Prints the eFAST indices of the Ishigami function (a = 7, b = 0.1) and a
dummy input beside the known ones, for the README: per number of points
per curve, the mean over the resamples and the range of single resamples.

    /usr/bin/python3 tests/scripts/sweep/ishigami_table.py [RESAMPLES]
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir, os.pardir, "scripts"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from granuloma_sweep import efast  # noqa: E402
from test_efast import ISHIGAMI_S1, ISHIGAMI_ST, ishigami  # noqa: E402


def main():
    resamples = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    names = ("x1", "x2", "x3", "dummy")
    known_s1 = list(ISHIGAMI_S1) + [0.0]
    known_st = list(ISHIGAMI_ST) + [0.0]
    print("| points | index | " + " | ".join(names) + " |")
    print("|---|---|" + "---|" * len(names))
    print("| known | S1 | " + " | ".join(f"{v:.3f}" for v in known_s1) + " |")
    print("| known | ST | " + " | ".join(f"{v:.3f}" for v in known_st) + " |")
    for n in (65, 257, 1025):
        s1, st = efast.indices(ishigami(efast.design(4, n, resamples, seed=3)), n)
        for label, values in (("S1", s1), ("ST", st)):
            cells = [f"{values[:, i].mean():.3f} ({values[:, i].min():.2f} to "
                     f"{values[:, i].max():.2f})" for i in range(len(names))]
            print(f"| {n} | {label} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
