"""Result rows read as the benchmarks' plain Python sides read them.

Every ".txt" file directly in a folder (CP932 rows, in order of their
names); each kind's draws kept once by draw number (the first row met wins;
a different row of the same draw is a conflict).
"""
import os
import re

# tag: (values, low, high, positional)
KINDS = {
    "NUM3": (3, 0, 9, True),
    "NUM4": (4, 0, 9, True),
    "MINI_LOTO": (6, 1, 31, False),
    "LOTO6": (7, 1, 43, False),
}
DRAW = re.compile("第([0-9]{1,9})回")
DATE = re.compile(r"[0-9]{4}/[0-9]{2}/[0-9]{2}")


def read_row(tag, line, fields):
    picks, low, high, positional = KINDS[tag]
    value_fields = 1 if positional else picks
    if len(fields) < 4 + value_fields:
        return None
    values = fields[-value_fields:]
    date = fields[-value_fields - 1]
    m = DRAW.search(line)
    if not m or not DATE.fullmatch(date):
        return None
    if positional:
        digits = values[0].strip()
        if len(digits) != picks or not digits.isdigit():
            return None
        numbers = tuple(int(d) for d in digits)
    else:
        try:
            numbers = [int(v.strip().strip("()")) for v in values]
        except ValueError:
            return None
        if len(set(numbers)) != picks or min(numbers) < low or max(numbers) > high:
            return None
        numbers = tuple(sorted(numbers[:-1])) + (numbers[-1],)
    return int(m.group(1)), date, numbers


def read_draws(folder):
    """Per kind tag: {number: (date, numbers)}, the conflicting numbers, and
    the count of rows that are no draw."""
    draws = {tag: {} for tag in KINDS}
    conflicts = {tag: set() for tag in KINDS}
    skipped = {tag: 0 for tag in KINDS}
    for name in sorted(n for n in os.listdir(folder) if n.lower().endswith(".txt")):
        with open(os.path.join(folder, name), "rb") as f:
            text = f.read().decode("cp932", errors="ignore")
        for line in text.splitlines():
            fields = line.split(",")
            tag = fields[0]
            if tag not in KINDS:
                continue
            row = read_row(tag, line, fields)
            if row is None:
                skipped[tag] += 1
                continue
            number, date, numbers = row
            held = draws[tag].get(number)
            if held is None:
                draws[tag][number] = (date, numbers)
            elif held != (date, numbers):
                conflicts[tag].add(number)
    return draws, conflicts, skipped
