#!/usr/bin/env python3
"""The analysis run in plain Python, for the benchmark's comparison.

usage: analyze_pages.py WORK_DIR RESULT_DIR

Classifies every file directly in WORK_DIR by its name, extracts the
MINI_LOTO, LOTO6, NUM3 and NUM4 rows and writes one CP932 result file per
recognised page into RESULT_DIR. Reads the date forms the generated pages
use (y/m/d, y.m.d, y年m月d日). Prints the wall and CPU seconds its work took.
"""
import datetime
import os
import re
import sys
import time

HEADING = re.compile("第[0-9]+回")
LINE_BREAK = re.compile("\r\n|\r|\n")
SLASH_DATE = re.compile(r"\s*([0-9]{3,})/([0-9]+)/([0-9]+)\s*")
KANJI_DATE = re.compile(r"\s*([0-9]{3,})\s*年\s*([0-9]+)\s*月\s*([0-9]+)\s*日\s*")


def short_date(text):
    text = text.replace(".", "/")
    m = SLASH_DATE.fullmatch(text) or KANJI_DATE.fullmatch(text)
    if not m:
        raise ValueError("Could not convert variant of type (String) into type (Date)")
    y, mo, d = (int(g) for g in m.groups())
    if y > 9999 or y < 100:
        raise ValueError("Overflow while converting variant of type (String) into type (Date)")
    return datetime.date(y, mo, d).strftime("%Y/%m/%d").rjust(10, "0")


def parse_past(lines, rows, kind, after):
    i = 0
    n = len(lines)
    while i < n:
        if HEADING.search(lines[i]):
            date = lines[i + 1]
            fields = [kind, lines[i], date, short_date(date)]
            fields.extend(lines[i + 2:i + 2 + after])
            if i + 2 + after > n:
                raise IndexError(n)
            rows.append(",".join(fields))
            i += 2 + after
        else:
            i += 1


def parse_mini_loto_past(lines, rows):
    parse_past(lines, rows, "MINI_LOTO", 6)


def parse_loto6_past(lines, rows):
    parse_past(lines, rows, "LOTO6", 7)


def parse_numbers_past(lines, rows):
    i = 0
    while i < len(lines):
        if lines[i] != "回別":
            i += 1
            continue
        i += 1
        draws = []
        while lines[i] != "抽せん日":
            if len(draws) == 5:
                raise ValueError("Range check error")
            draws.append(lines[i])
            i += 1
        i += 1
        n = len(draws)
        dates = lines[i:i + n]
        fields = [d + "," + short_date(d) for d in dates]
        i += n + 2
        num3 = lines[i:i + n]
        i += n + 2
        num4 = lines[i:i + n]
        i += n
        if i > len(lines):
            raise IndexError(i)
        for k in range(n):
            rows.append("NUM3," + draws[k] + "," + fields[k] + "," + num3[k])
            rows.append("NUM4," + draws[k] + "," + fields[k] + "," + num4[k])


def no_rows(lines, rows):
    pass


PAGE_KINDS = [
    (re.compile(p, re.IGNORECASE), kind, extract)
    for p, kind, extract in [
        ("loto[0-9]{4}.html", "MINI LOTO 過去のデータ", parse_mini_loto_past),
        ("loto6[0-9]{4}.html", "LOTO6 過去のデータ", parse_loto6_past),
        ("loto-h[0-9]{4}.html", "MINI LOTO 最近のデータ", no_rows),
        ("lt6-h[0-9]{4}.html", "LOTO6 最近のデータ", no_rows),
        ("num[0-9]{4}.html", "NUMBERS共通 過去のデータ", parse_numbers_past),
        ("num3-h[0-9]{4}.html", "NUMBERS3 最近のデータ", no_rows),
        ("num4-h[0-9]{4}.html", "NUMBERS4 最近のデータ", no_rows),
    ]
]


def log(lines, message):
    lines.append(time.strftime("%Y/%m/%d %H:%M:%S") + " >" + message)


def load_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    data = data.split(b"\0", 1)[0]
    text = data.decode("cp932", errors="ignore")
    lines = LINE_BREAK.split(text)
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def save_rows(path, rows):
    # Written beside the target and moved over it, not synced: the plain
    # way a script saves.
    data = "".join(r + "\r\n" for r in rows).encode("cp932")
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def analyze_page(path, name, result_dir, logs):
    log(logs, "  対象: " + path)
    lines = load_lines(path)
    for pattern, kind, extract in PAGE_KINDS:
        if pattern.search(name):
            log(logs, "  判定結果: %10s ... %s" % (name, kind))
            rows = []
            extract(lines, rows)
            out = os.path.join(result_dir, os.path.splitext(name)[0] + ".txt")
            os.makedirs(result_dir, exist_ok=True)
            save_rows(out, rows)
            log(logs, "  保存完了: " + out)
            return
    log(logs, "  処理せず: " + name)


def main():
    work_dir, result_dir = sys.argv[1], sys.argv[2]
    start = time.perf_counter()
    cpu_start = time.process_time()
    logs = []
    log(logs, "解析開始")
    for entry in os.scandir(work_dir):
        if entry.is_file():
            analyze_page(entry.path, entry.name, result_dir, logs)
    log(logs, "解析完了")
    print("%.6f %.6f" % (time.perf_counter() - start, time.process_time() - cpu_start))


if __name__ == "__main__":
    main()
