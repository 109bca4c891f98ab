#!/usr/bin/env python3
"""Reads an export back with Python's own sqlite3 and csv modules and
compares it with the draws the sample site's generator wrote down.

usage: check_export.py DRAWS_TXT DATABASE CSV_FOLDER [ENCODING]

DRAWS_TXT is tests/e2e/draws.txt ("draw <kind> <number> <yyyy/mm/dd>
<values...>" lines). Prints "ok" and exits 0 when the database and the four
CSV files hold exactly those draws; otherwise prints each difference and
exits 1.
"""
import csv
import os
import sqlite3
import sys

# draws.txt's kind -> the export's kind name, CSV file, values, bonus
KINDS = {
    "NUM3": ("NUMBERS3", "numbers3.csv", 3, False),
    "NUM4": ("NUMBERS4", "numbers4.csv", 4, False),
    "MINI_LOTO": ("MINI LOTO", "miniloto.csv", 5, True),
    "LOTO6": ("LOTO6", "loto6.csv", 6, True),
}


def expected_draws(path):
    """kind name -> [(number, 'yyyy-mm-dd', [n1..], bonus or None)] ascending."""
    draws = {name: [] for name, *_ in KINDS.values()}
    with open(path, encoding="ascii") as f:
        for line in f:
            fields = line.split()
            if fields[0] != "draw":
                continue
            name, _, picks, bonus = KINDS[fields[1]]
            values = [int(v) for v in fields[4:]]
            if len(values) != picks + bonus:
                sys.exit(f"bad line in {path}: {line}")
            draws[name].append((int(fields[2]), fields[3].replace("/", "-"), values[:picks],
                                values[picks] if bonus else None))
    for rows in draws.values():
        rows.sort()
    return draws


def check_database(path, draws, problems):
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    if db.execute("PRAGMA integrity_check").fetchall() != [("ok",)]:
        problems.append("integrity_check fails")
    want_counts = sorted((name, len(rows)) for name, rows in draws.items())
    got_counts = db.execute("SELECT kind, COUNT(*) FROM draws GROUP BY kind ORDER BY kind").fetchall()
    if got_counts != want_counts:
        problems.append(f"draws per kind: {got_counts}, expected {want_counts}")
    for name, rows in draws.items():
        got = db.execute("SELECT number, date, n1, n2, n3, n4, n5, n6, bonus FROM draws WHERE kind = ? "
                         "ORDER BY number", (name,)).fetchall()
        want = [(n, date, *(values + [None] * (6 - len(values))), bonus) for n, date, values, bonus in rows]
        for g, w in zip(got, want):
            if g != w:
                problems.append(f"{name}: database row {g}, expected {w}")
                break
    # Nothing was skipped or in conflict on the site.
    kinds = db.execute("SELECT kind, draws, skipped_rows, conflicts FROM export_kinds ORDER BY kind").fetchall()
    if kinds != [(name, count, 0, 0) for name, count in want_counts]:
        problems.append(f"export_kinds: {kinds}")
    for table in ("conflicts", "skipped_rows"):
        if db.execute(f"SELECT COUNT(*) FROM {table}").fetchone() != (0,):
            problems.append(f"{table} is not empty")
    info = db.execute("SELECT unreadable_files, other_rows, skipped_rows, conflicts FROM export_info").fetchall()
    if info != [(0, 0, 0, 0)]:
        problems.append(f"export_info: {info}")
    db.close()


def check_csv(folder, encoding, draws, problems):
    for name, file, picks, bonus in KINDS.values():
        path = os.path.join(folder, file)
        with open(path, encoding=encoding, newline="") as f:
            raw = f.read()
        if not raw.endswith("\r\n") or raw.replace("\r\n", "").count("\n"):
            problems.append(f"{file}: rows do not end with CR LF")
        rows = list(csv.reader(raw.splitlines(keepends=True)))
        header = ["number", "date"] + [f"n{k}" for k in range(1, picks + 1)] + (["bonus"] if bonus else [])
        if rows[:1] != [header]:
            problems.append(f"{file}: header {rows[:1]}, expected {header}")
        want = [[str(n), date] + [str(v) for v in values] + ([str(b)] if bonus else [])
                for n, date, values, b in draws[name]]
        if rows[1:] != want:
            diff = next((f"{g} expected {w}" for g, w in zip(rows[1:], want) if g != w),
                        f"{len(rows) - 1} rows, {len(want)} expected")
            problems.append(f"{file}: {diff}")


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    draws = expected_draws(sys.argv[1])
    problems = []
    check_database(sys.argv[2], draws, problems)
    check_csv(sys.argv[3], sys.argv[4] if len(sys.argv) == 5 else "utf-8", draws, problems)
    print("\n".join(problems) if problems else "ok")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
