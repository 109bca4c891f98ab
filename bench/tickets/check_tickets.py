#!/usr/bin/env python3
"""The tickets' check in plain Python, for the benchmark's comparison.

usage: check_tickets.py RESULT_DIR SETTINGS_FILE

Reads every ".txt" file directly in RESULT_DIR (CP932 rows, in order of
their names) and keeps each kind's draws once by draw number (the first row
met wins; a different row of the same draw is a conflict), then checks each
ticket of the settings file's "tickets" against every draw of its game it
covers, by the games' rules; a conflicting draw wins nothing. Prints the
wall seconds of the read and of the check and the CPU seconds of both, then
one line per ticket: id, draws covered, conflicts among them, the newest
draw covered and its result ("-" for none), and the wins per tier.
"""
import json
import os
import re
import sys
import time

# tag: (values, low, high, positional)
KINDS = {
    "NUM3": (3, 0, 9, True),
    "NUM4": (4, 0, 9, True),
    "MINI_LOTO": (6, 1, 31, False),
    "LOTO6": (7, 1, 43, False),
}
GAMES = {"numbers3": "NUM3", "numbers4": "NUM4", "miniloto": "MINI_LOTO", "loto6": "LOTO6"}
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
    draws = {tag: {} for tag in KINDS}
    conflicts = {tag: set() for tag in KINDS}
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
                continue
            number, date, numbers = row
            held = draws[tag].get(number)
            if held is None:
                draws[tag][number] = (date, numbers)
            elif held != (date, numbers):
                conflicts[tag].add(number)
    return draws, conflicts


def tiers_of(ticket):
    kind = ticket.get("type")
    if kind == "straight":
        return ["straight"]
    if kind == "box":
        return ["box"]
    if kind == "set":
        return ["set_straight", "set_box"]
    if kind == "mini":
        return ["mini"]
    if ticket["game"] == "loto6":
        return ["first", "second", "third", "fourth", "fifth"]
    return ["first", "second", "third", "fourth"]


def tier(ticket, numbers):
    kind = ticket.get("type")
    mine = ticket["numbers"]
    if kind is None:
        picks = len(mine)
        matches = len(set(mine) & set(numbers[:-1]))
        bonus = numbers[-1] in mine
        if matches == picks:
            return "first"
        if matches == picks - 1:
            return "second" if bonus else "third"
        if matches == picks - 2:
            return "fourth"
        if matches == 3 and picks == 6:
            return "fifth"
        return "none"
    if kind == "mini":
        return "mini" if list(numbers[-2:]) == mine else "none"
    in_order = list(numbers) == mine
    any_order = sorted(numbers) == sorted(mine)
    if kind == "straight":
        return "straight" if in_order else "none"
    if kind == "box":
        return "box" if any_order else "none"
    return "set_straight" if in_order else "set_box" if any_order else "none"


def main():
    folder, settings = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    cpu_start = time.process_time()
    draws, conflicts = read_draws(folder)
    ordered = {tag: sorted(held) for tag, held in draws.items()}
    with open(settings, encoding="utf-8") as f:
        tickets = json.load(f)["tickets"]
    read = time.perf_counter()
    lines = []
    for ticket in tickets:
        tag = GAMES[ticket["game"]]
        first = ticket.get("from") or 0
        last = ticket.get("to") or 0
        wins = {name: 0 for name in tiers_of(ticket)}
        covered = 0
        conflicted = 0
        newest = "-"
        for number in ordered[tag]:
            if number < first or (last and number > last):
                continue
            covered += 1
            if number in conflicts[tag]:
                conflicted += 1
                newest = "%d conflict" % number
                continue
            result = tier(ticket, draws[tag][number][1])
            newest = "%d %s" % (number, result)
            if result != "none":
                wins[result] += 1
        lines.append("%d %d %d %s %s" % (ticket["id"], covered, conflicted, newest,
                                         " ".join("%s:%d" % (k, v) for k, v in wins.items())))
    done = time.perf_counter()
    print("%.6f %.6f %.6f" % (read - start, done - read, time.process_time() - cpu_start))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
