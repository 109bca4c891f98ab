#!/usr/bin/env python3
"""The export in plain Python, for the benchmark's comparison.

usage: export_draws.py --sqlite RESULT_DIR FILE
       export_draws.py --csv RESULT_DIR FOLDER

Reads every ".txt" file directly in RESULT_DIR (CP932 result rows), keeps
each draw once (the first row met, by file name and line; a draw whose rows
differ is a conflict), and writes the draws ascending by number: into a new
SQLite database moved over FILE when complete, or as numbers3.csv,
numbers4.csv, miniloto.csv and loto6.csv in FOLDER, each written beside its
target and moved over it. Reads what the result files hold: digits in
ASCII, a bonus in brackets, the short date "yyyy/mm/dd". Prints the wall
and CPU seconds its work took.
"""
import csv
import datetime
import os
import re
import sqlite3
import sys
import time

# tag: (name, picks, bonus, low, high, positional, csv name)
KINDS = {
    "NUM3": ("NUMBERS3", 3, False, 0, 9, True, "numbers3.csv"),
    "NUM4": ("NUMBERS4", 4, False, 0, 9, True, "numbers4.csv"),
    "MINI_LOTO": ("MINI LOTO", 5, True, 1, 31, False, "miniloto.csv"),
    "LOTO6": ("LOTO6", 6, True, 1, 43, False, "loto6.csv"),
}
DRAW = re.compile("第([0-9]{1,9})回")
DATE = re.compile(r"([0-9]{4})/([0-9]{2})/([0-9]{2})")


def value(field):
    field = field.strip()
    if field.startswith("(") and field.endswith(")"):
        field = field[1:-1].strip()
    return int(field) if field.isdigit() and field.isascii() else None


def read_row(line):
    """(tag, number, date, values) or None for a row that does not read."""
    tag, _, rest = line.partition(",")
    name, picks, bonus, low, high, positional, _ = KINDS[tag]
    count = 1 if positional else picks + int(bonus)
    fields = rest.rsplit(",", count + 1)
    if len(fields) != count + 2 or "," not in fields[0]:
        return None
    head, date, values = fields[0], fields[1], fields[2:]
    d, m = DATE.fullmatch(date), DRAW.search(head)
    if not d or not m or not 1 <= int(d[2]) <= 12 or not 1 <= int(d[3]) <= 31:
        return None
    if positional:
        digits = values[0].strip()
        if len(digits) != picks or not (digits.isdigit() and digits.isascii()):
            return None
        numbers = [int(c) for c in digits]
    else:
        numbers = [value(v) for v in values]
        if any(n is None or not low <= n <= high for n in numbers) or len(set(numbers)) != len(numbers):
            return None
        numbers = sorted(numbers[:picks]) + numbers[picks:]
    return tag, int(m[1]), f"{d[1]}-{d[2]}-{d[3]}", numbers


def read_history(folder):
    draws = {tag: {} for tag in KINDS}
    conflicts = {tag: set() for tag in KINDS}
    skipped = {tag: [] for tag in KINDS}
    files = other = 0
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if not name.lower().endswith(".txt") or not os.path.isfile(path):
            continue
        with open(path, encoding="cp932", errors="replace", newline="") as f:
            lines = re.split("\r\n|\r|\n", f.read())
        files += 1
        for number, line in enumerate(lines, 1):
            if not line:
                continue
            tag = line.partition(",")[0]
            if tag not in KINDS:
                other += 1
                continue
            row = read_row(line)
            if row is None:
                skipped[tag].append((name, number))
                continue
            _, n, date, numbers = row
            kept = draws[tag].setdefault(n, (date, numbers))
            if kept != (date, numbers):
                conflicts[tag].add(n)
    return draws, conflicts, skipped, files, other


def write_sqlite(folder, target, history):
    draws, conflicts, skipped, files, other = history
    temp = target + ".new"
    if os.path.exists(temp):
        os.remove(temp)
    db = sqlite3.connect(temp)
    db.executescript("""
        CREATE TABLE draws (
          kind TEXT NOT NULL, number INTEGER NOT NULL, date TEXT NOT NULL,
          n1 INTEGER, n2 INTEGER, n3 INTEGER, n4 INTEGER, n5 INTEGER, n6 INTEGER,
          bonus INTEGER, PRIMARY KEY (kind, number));
        CREATE TABLE export_info (exported_at TEXT NOT NULL, result_dir TEXT NOT NULL, version TEXT NOT NULL,
          files INTEGER NOT NULL, unreadable_files INTEGER NOT NULL, other_rows INTEGER NOT NULL,
          skipped_rows INTEGER NOT NULL, conflicts INTEGER NOT NULL);
        CREATE TABLE export_kinds (kind TEXT PRIMARY KEY, draws INTEGER NOT NULL,
          skipped_rows INTEGER NOT NULL, conflicts INTEGER NOT NULL);
        CREATE TABLE conflicts (kind TEXT NOT NULL, number INTEGER NOT NULL, PRIMARY KEY (kind, number));
        CREATE TABLE skipped_rows (kind TEXT NOT NULL, file TEXT NOT NULL, line INTEGER NOT NULL);
    """)
    with db:
        for tag, (name, picks, bonus, *_) in KINDS.items():
            rows = []
            for n, (date, numbers) in sorted(draws[tag].items()):
                main = numbers[:picks] + [None] * (6 - picks)
                rows.append([name, n, date] + main + [numbers[picks] if bonus else None])
            db.executemany("INSERT INTO draws VALUES (?,?,?,?,?,?,?,?,?,?)", rows)
            db.execute("INSERT INTO export_kinds VALUES (?,?,?,?)",
                       (name, len(rows), len(skipped[tag]), len(conflicts[tag])))
            db.executemany("INSERT INTO conflicts VALUES (?,?)", [(name, n) for n in sorted(conflicts[tag])])
            db.executemany("INSERT INTO skipped_rows VALUES (?,?,?)", [(name, f, l) for f, l in skipped[tag][:10]])
        db.execute("INSERT INTO export_info VALUES (?,?,?,?,?,?,?,?)",
                   (datetime.datetime.now().astimezone().isoformat(timespec="seconds"), folder, "python", files, 0,
                    other, sum(map(len, skipped.values())), sum(map(len, conflicts.values()))))
    db.close()
    os.replace(temp, target)
    return sum(map(len, draws.values()))


def write_csv(folder, history):
    draws = history[0]
    os.makedirs(folder, exist_ok=True)
    count = 0
    for tag, (name, picks, bonus, low, high, positional, file) in KINDS.items():
        target = os.path.join(folder, file)
        with open(target + ".new", "w", encoding="utf-8", newline="") as f:
            out = csv.writer(f)
            out.writerow(["number", "date"] + [f"n{k + 1}" for k in range(picks)] + (["bonus"] if bonus else []))
            for n, (date, numbers) in sorted(draws[tag].items()):
                out.writerow([n, date] + numbers)
                count += 1
        os.replace(target + ".new", target)
    return count


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("--sqlite", "--csv"):
        sys.exit(__doc__)
    start, cpu = time.perf_counter(), time.process_time()
    history = read_history(sys.argv[2])
    if sys.argv[1] == "--sqlite":
        write_sqlite(sys.argv[2], sys.argv[3], history)
    else:
        write_csv(sys.argv[3], history)
    print(f"{time.perf_counter() - start:.6f} {time.process_time() - cpu:.6f}")


if __name__ == "__main__":
    main()
