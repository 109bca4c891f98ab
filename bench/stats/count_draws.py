#!/usr/bin/env python3
"""The statistics' count in plain Python, for the benchmark's comparison.

usage: count_draws.py RESULT_DIR

Reads every ".txt" file directly in RESULT_DIR (CP932 rows, in order of
their names), keeps each kind's draws once by draw number (the first row
met wins; a different row of the same draw is a conflict), and counts how
often each number (LOTO: main and bonus apart) or each digit in each place
(NUMBERS) came up, and the missing draw numbers. Prints the wall and CPU
seconds its work took, then one line per kind: tag, draws, missing,
conflicts, skipped rows and the sum of its counts.
"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from result_rows import KINDS, read_draws  # noqa: E402


def main():
    folder = sys.argv[1]
    start = time.perf_counter()
    cpu_start = time.process_time()
    draws, conflicts, skipped = read_draws(folder)
    report = []
    for tag, (picks, low, high, positional) in KINDS.items():
        held = draws[tag]
        counts = {}
        for _, numbers in held.values():
            if positional:
                for place, digit in enumerate(numbers):
                    counts[place, digit] = counts.get((place, digit), 0) + 1
            else:
                for n in numbers[:-1]:
                    counts[n] = counts.get(n, 0) + 1
                counts["bonus", numbers[-1]] = counts.get(("bonus", numbers[-1]), 0) + 1
        numbers = sorted(held)
        missing = numbers[-1] - numbers[0] + 1 - len(numbers) if numbers else 0
        report.append("%s %d %d %d %d %d" % (tag, len(held), missing, len(conflicts[tag]), skipped[tag],
                                             sum(counts.values())))
    print("%.6f %.6f" % (time.perf_counter() - start, time.process_time() - cpu_start))
    print("\n".join(report))


if __name__ == "__main__":
    main()
