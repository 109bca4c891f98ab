#!/usr/bin/env python3
"""The page cleaning done the plain way with Python's re, for comparison.

Usage: clean_pages.py IN_FOLDER OUT_FOLDER
Cleans every file directly in IN_FOLDER into OUT_FOLDER (same name) and
prints "seconds peak_kb base_kb cpu_seconds" (peak and base resident
memory).

The patterns are those of the program, given the same meaning in Python:
"." as [^\n], "\s" as [ \t\r\n\v\f], "$" as \Z. The text is re-split by the
line rules after every replacement. Each file is saved the plain way a
script saves: written beside the target and moved over it with os.replace,
not synced.
"""
import os
import re
import sys
import time

S = rb"[ \t\r\n\v\f]"
TAG = re.compile(rb"<!--([^\n]|\n)*?-->|<[^>]*>")
LEADING = re.compile(rb"^" + S + rb"*")
TRAILING = re.compile(S + rb"*\Z")
BREAKS = re.compile(S + rb"*(\r\n)+" + S + rb"*")


def resplit(text):
    lines = text.splitlines()  # bytes: CR LF, lone CR, lone LF
    return b"\r\n".join(lines) + b"\r\n" if lines else b""


def clean(page):
    text = resplit(page.split(b"\0", 1)[0])
    text = resplit(TAG.sub(b" ", text))
    text = resplit(LEADING.sub(b"", text))
    text = resplit(TRAILING.sub(b"", text))
    text = resplit(BREAKS.sub(b"\r\n", text))
    return text


def save(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def status_kb(key):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def main():
    src, dst = sys.argv[1], sys.argv[2]
    os.makedirs(dst, exist_ok=True)
    base = status_kb("VmRSS")
    start = time.perf_counter()
    cpu_start = time.process_time()
    for entry in os.scandir(src):
        if entry.is_file():
            with open(entry.path, "rb") as f:
                page = f.read()
            save(os.path.join(dst, entry.name), clean(page))
    seconds = time.perf_counter() - start
    cpu = time.process_time() - cpu_start
    print(f"{seconds:.6f} {status_kb('VmHWM')} {base} {cpu:.6f}")


if __name__ == "__main__":
    main()
