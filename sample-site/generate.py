#!/usr/bin/env python3
"""Writes the sample results site and the result files expected from it.

Everything comes from one seeded table of invented draws, so running this
again gives the same bytes. The expected result rows are written straight
from that table, never from the pages, which keeps them an oracle that is
independent of the program: a cell's expected text is what we meant it to
say, written down beside the markup that says it.

Before anything is written, the pages are read back with a small model of
cleaning and extraction and compared with the expected rows, so a slip in
the markup (two cells run together, a stray heading) stops the script
instead of landing in the golden files.

Usage: sample-site/generate.py   (from anywhere; paths are relative to it)
"""

import datetime
import os
import random
import re
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GOLDEN = os.path.join(ROOT, "tests", "e2e", "golden")
DRAWS = os.path.join(ROOT, "tests", "e2e", "draws.txt")
LINKS = os.path.join(ROOT, "tests", "e2e", "links")

SEED = 20041113
ENC = "cp932"

WEEKDAYS = "月火水木金土日"
FULLWIDTH = str.maketrans("0123456789", "０１２３４５６７８９")

# Every form a date cell takes on the site; all give the same short date.
DATE_FORMS = [
    "slash", "slash_short", "dot", "dot_short", "kanji", "heisei",
    "h_dot", "slash_wd", "kanji_wd", "fullwidth", "fullwidth_kanji",
]


def date_text(d, form):
    y, m, dd = d.year, d.month, d.day
    wd = WEEKDAYS[d.weekday()]
    heisei = y - 1988  # every date here lies inside that era, after its first year
    return {
        "slash": f"{y}/{m:02d}/{dd:02d}",
        "slash_short": f"{y}/{m}/{dd}",
        "dot": f"{y}.{m:02d}.{dd:02d}",
        "dot_short": f"{y}.{m}.{dd}",
        "kanji": f"{y}年{m}月{dd}日",
        "heisei": f"平成{heisei}年{m}月{dd}日",
        "h_dot": f"H{heisei}.{m}.{dd}",
        "slash_wd": f"{y}/{m:02d}/{dd:02d}({wd})",
        "kanji_wd": f"{y}年{m}月{dd}日({wd})",
        "fullwidth": f"{y}/{m:02d}/{dd:02d}".translate(FULLWIDTH),
        "fullwidth_kanji": f"{y}年{m}月{dd}日".translate(FULLWIDTH),
    }[form]


def short_date(d):
    return f"{d.year:04d}/{d.month:02d}/{d.day:02d}"


class Cell:
    """One table cell: the markup between its tags and the text of the
    line it becomes once tags are blanks and outer white space is gone."""

    def __init__(self, markup, text=None):
        self.markup = markup
        self.text = markup if text is None else text


class Draw:
    def __init__(self, heading, day, form, values):
        self.heading = heading  # Cell
        self.day = day
        self.form = form
        self.date = Cell(date_text(day, form))
        self.values = values  # list of Cell


# ---------------------------------------------------------------- the table

def heading_cell(rng, number):
    plain = f"第{number}回"
    choice = rng.randrange(6)
    if choice == 0:
        return Cell(f"<b>{plain}</b>", plain)
    if choice == 1:
        return Cell(f"{plain}<BR>抽せん", f"{plain} 抽せん")
    if choice == 2:
        return Cell(f"{plain}<br><span class=\"note\">(東京)</span>", f"{plain}  (東京)")
    return Cell(plain)


def value_cell(rng, text):
    if rng.randrange(5) == 0:
        return Cell(f"<font color=\"#cc0000\">{text}</font>", text)
    return Cell(text)


def draw_days(rng, start, count, step):
    day = start
    out = []
    for _ in range(count):
        out.append(day)
        day += datetime.timedelta(days=rng.choice(step))
    return out


def make_forms(rng, count):
    # Each form at least once, the rest drawn at random.
    forms = list(DATE_FORMS) + [rng.choice(DATE_FORMS) for _ in range(count - len(DATE_FORMS))]
    rng.shuffle(forms)
    return forms


def lotto_draws(rng, first, start, count, pick, top, pad):
    days = draw_days(rng, start, count, [7])
    forms = make_forms(rng, count)
    draws = []
    for k in range(count):
        balls = rng.sample(range(1, top + 1), pick + 1)
        main = sorted(balls[:pick])
        bonus = balls[pick]
        fmt = "{:02d}" if pad else "{}"
        values = [value_cell(rng, fmt.format(b)) for b in main]
        values.append(Cell(f"<b>{fmt.format(bonus)}</b>", fmt.format(bonus)))
        draws.append(Draw(heading_cell(rng, first + k), days[k], forms[k], values))
    return draws


def numbers_draws(rng, first, start, count):
    days = draw_days(rng, start, count, [1, 1, 1, 3])
    forms = make_forms(rng, count)
    draws = []
    for k in range(count):
        n3 = f"{rng.randrange(1000):03d}"
        n4 = f"{rng.randrange(10000):04d}"
        number = first + k
        heading = Cell(f"<b>第{number}回</b>", f"第{number}回") if rng.randrange(4) == 0 else Cell(f"第{number}回")
        draws.append(Draw(heading, days[k], forms[k], [value_cell(rng, n3), value_cell(rng, n4)]))
    return draws


def split(seq, sizes):
    out, at = [], 0
    for n in sizes:
        out.append(seq[at:at + n])
        at += n
    assert at == len(seq)
    return out


# ------------------------------------------------------------------ markup

class Page:
    def __init__(self, crlf):
        self.lines = []
        self.crlf = crlf

    def add(self, *lines):
        self.lines.extend(lines)

    def bytes(self):
        text = "\n".join(self.lines) + "\n"
        if self.crlf:
            text = text.replace("\n", "\r\n")
        return text.encode(ENC)


def head(page, title, nav=True):
    page.add(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
        "<html lang=\"ja\">",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">",
        f"<title>{title}</title>",
        "<style type=\"text/css\">",
        "<!--",
        "  td { text-align: center; padding: 2px 6px; }",
        "  .note { font-size: 80%; }",
        "-->",
        "</style>",
        "</head>",
        "<body bgcolor=\"#ffffff\">",
        "<!-- ===== header ===== -->",
        "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr>",
        "<td class=\"logo\">宝くじ結果　案内所</td>",
    )
    # The index pages carry no links but their own list: every link on
    # them is fetched.
    if nav:
        page.add("<td align=\"right\"><a href=\"../index.html\">トップ</a>&nbsp;|&nbsp;"
                 "<a href=\"../help.html\">ヘルプ</a></td>")
    page.add("</tr></table>", "<!-- ===== /header ===== -->")


def foot(page):
    page.add(
        "<!-- ===== footer ===== -->",
        "<hr size=\"1\">",
        "<p class=\"note\">",
        "　※当せん番号は必ず販売店でもご確認ください。",
        "</p>",
        "<address>sample results site&nbsp;&copy; numloto</address>",
        "</body>",
        "</html>",
    )


def cell_lines(tag, cell, style, attrs=""):
    """The source lines of one cell; every style keeps the cell on lines of
    its own, so cleaning gives exactly one line for it."""
    open_tag = f"<{tag}{attrs}>"
    if style == 0:
        return [f"{open_tag}{cell.markup}</{tag}>"]
    if style == 1:
        return [f"  {open_tag}", f"    {cell.markup}", f"  </{tag}>"]
    # A tag spanning lines, then the text and closing tag on the last one.
    return [f"\t<{tag}", f"\t    class=\"c\"{attrs}>{cell.markup}</{tag}>"]


def lotto_page(title, draws, pick, rng, crlf, label):
    page = Page(crlf)
    head(page, title)
    page.add(f"<h2>{title}</h2>", "<p>&nbsp;</p>")
    header = ["回別", "抽せん日"] + ["本数字"] * pick + ["ボーナス数字"]
    for t, group in enumerate(split(draws, [10] * (len(draws) // 10) + ([len(draws) % 10] if len(draws) % 10 else []))):
        page.add(f"<!-- table {t + 1}: {label} -->", "<table border=\"1\" cellspacing=\"0\">")
        page.add("<tr bgcolor=\"#ffe0e0\">")
        for h in header:
            page.add(f"<th>{h}</th>")
        page.add("<th>備考</th>", "</tr>")
        for d in group:
            style = rng.randrange(3)
            page.add("<tr>")
            page.lines += cell_lines("th", d.heading, style)
            page.lines += cell_lines("td", d.date, style, " nowrap")
            for k, v in enumerate(d.values):
                lines = cell_lines("td", v, style)
                if k == 0 and rng.randrange(4) == 0:
                    # A comment after a cell, on its own line: never part of it.
                    lines.append("<!-- main numbers -->")
                page.lines += lines
            page.add("<td>&nbsp;</td>" if rng.randrange(3) else "<td>　</td>", "</tr>")
        page.add("</table>", "<p>&nbsp;</p>")
    # A withdrawn row kept in a comment: cleaning must drop it whole.
    page.add("<!--", "<tr><th>第0回</th><td>2000/01/01</td></tr>", "-->")
    foot(page)
    return page


def numbers_page(title, draws, rng, crlf, empty_block):
    page = Page(crlf)
    head(page, title)
    page.add(f"<h2>{title}</h2>")
    blocks = [draws[i:i + 5] for i in range(0, len(draws), 5)]
    for b, block in enumerate(blocks):
        style = rng.randrange(3)
        skip3 = [Cell("ナンバーズ3"), Cell("当せん番号")] if b % 3 else [Cell("ナンバーズ３"), Cell("&nbsp;")]
        skip4 = [Cell("ナンバーズ4"), Cell("当せん番号")] if b % 3 else [Cell("ナンバーズ４"), Cell("&nbsp;")]
        page.add(f"<!-- block {b + 1} -->", "<table border=\"1\" cellspacing=\"0\" class=\"num\">")
        page.add("<tr>")
        page.lines += cell_lines("th", Cell("回別"), style)
        for d in block:
            page.lines += cell_lines("th", d.heading, style)
        page.add("</tr>", "<tr>")
        page.lines += cell_lines("th", Cell("抽せん日"), style)
        for d in block:
            page.lines += cell_lines("td", d.date, style, " nowrap")
        page.add("</tr>")
        for skip, which in ((skip3, 0), (skip4, 1)):
            page.add("<tr>")
            page.lines += cell_lines("th", skip[0], style, " rowspan=\"1\"")
            page.lines += cell_lines("th", skip[1], style)
            for d in block:
                page.lines += cell_lines("td", d.values[which], style)
            page.add("</tr>")
        page.add("</table>")
        page.add("<br>" if b % 2 else "<p>　</p>")
    if empty_block:
        # The next draw's table, not yet drawn: a block with no draws.
        page.add("<!-- next draw -->", "<table border=\"1\" class=\"num\">",
                 "<tr><th>回別</th></tr>", "<tr><th>抽せん日</th></tr>",
                 "<tr><th>ナンバーズ3</th>", "<th>当せん番号</th></tr>",
                 "<tr><th>ナンバーズ4</th>", "<th>当せん番号</th></tr>",
                 "</table>")
    foot(page)
    return page


# Recent-data pages carry the latest draws, the newest among them on no
# past-data page yet. Their layout is the site's: the program reads them by
# their labels, so each lays its draws out its own way.

def lotto_prizes(page, rng):
    """A prize table under a draw: labels and figures of no field."""
    page.add("<table class=\"prize\">", "<tr><th>等級</th>", "<th>口数</th>", "<th>当せん金額</th></tr>")
    for grade in ("1等", "2等", "3等"):
        count = rng.randrange(40)
        page.add(f"<tr><td>{grade}</td>")
        if count:
            page.add(f"<td>{count}口</td>", f"<td>{rng.randrange(1, 900) * 1000:,}円</td></tr>")
        else:
            page.add("<td>該当なし</td>", "<td>&nbsp;</td></tr>")
    page.add("</table>")


def recent_tables_page(title, draws, rng, crlf):
    """A draw per table, a label heading each row. The rows do not always
    come in one order: some tables give the date after the numbers, some
    the bonus before them."""
    page = Page(crlf)
    head(page, title)
    page.add(f"<h2>{title}</h2>")
    for d in reversed(draws):
        style = rng.randrange(3)
        rows = {
            "date": ["<tr><th>抽せん日</th>"] + cell_lines("td", d.date, style, " nowrap") + ["</tr>"],
            "main": ["<tr><th>本数字</th>"] + [l for v in d.values[:-1] for l in cell_lines("td", v, style)] + ["</tr>"],
            "bonus": ["<tr><th>ボーナス数字</th>"] + cell_lines("td", d.values[-1], style) + ["</tr>"],
        }
        order = rng.choice([["date", "main", "bonus"], ["date", "main", "bonus"], ["main", "bonus", "date"],
                            ["bonus", "main", "date"]])
        page.add("<table border=\"1\" class=\"recent\">", "<tr><th>回別</th>")
        page.lines += cell_lines("td", d.heading, style) + ["</tr>"]
        for r in order:
            page.add(*rows[r])
        page.add("</table>")
        lotto_prizes(page, rng)
        page.add("<br>")
    foot(page)
    return page


def recent_rows_page(title, draws, pick, rng, crlf):
    """One table, a draw per row under a two-row header; the main numbers
    of a row in a cell each, or all in one cell."""
    page = Page(crlf)
    head(page, title)
    page.add(f"<h2>{title}</h2>", "<table border=\"1\" class=\"recent\">",
             "<tr><th rowspan=\"2\">回別</th>", "<th rowspan=\"2\">抽せん日</th>",
             f"<th colspan=\"{pick + 1}\">当せん番号</th>", "<th rowspan=\"2\">備考</th></tr>",
             f"<tr><th colspan=\"{pick}\">本数字</th>", "<th>ボーナス数字</th></tr>")
    for k, d in enumerate(reversed(draws)):
        page.add("<tr>", f"<th>{d.heading.markup}</th>", f"<td nowrap>{d.date.markup}</td>")
        if rng.randrange(2):
            page.add("<td>" + " ".join(v.markup for v in d.values[:-1]) + "</td>")
        else:
            page.add(*[f"<td>{v.markup}</td>" for v in d.values[:-1]])
        page.add(f"<td>{d.values[-1].markup}</td>", "<td>速報</td>" if k == 0 else "<td>&nbsp;</td>", "</tr>")
    page.add("</table>")
    foot(page)
    return page


def recent_list_page(title, draws, rng, crlf):
    """NUMBERS: one table, a draw per row, with the prize of a straight."""
    page = Page(crlf)
    head(page, title)
    page.add(f"<h2>{title}</h2>", "<table border=\"1\" class=\"recent\">",
             "<tr><th>回別</th>", "<th>抽せん日</th>", "<th>当せん番号</th>", "<th>ストレート</th></tr>")
    for d in reversed(draws):
        page.add("<tr>", f"  <td>{d.heading.markup}</td>", f"  <td>{d.date.markup}</td>",
                 f"  <td>{d.values[0].markup}</td>", f"  <td>{rng.randrange(50, 2000) * 100:,}円</td>", "</tr>")
    page.add("</table>")
    foot(page)
    return page


def recent_columns_page(title, draws, crlf):
    """NUMBERS: draws in columns, five to a table, labels down the left."""
    page = Page(crlf)
    head(page, title)
    page.add(f"<h2>{title}</h2>")
    newest_first = list(reversed(draws))
    for b in range(0, len(newest_first), 5):
        block = newest_first[b:b + 5]
        page.add("<table border=\"1\" class=\"recent\">")
        for label, cells in (("回別", [d.heading for d in block]), ("抽せん日", [d.date for d in block]),
                             ("当せん番号", [d.values[0] for d in block])):
            page.add(f"<tr><th>{label}</th>", *[f"  <td>{c.markup}</td>" for c in cells], "</tr>")
        page.add("</table>", "<br>")
    foot(page)
    return page


def index_page(title, entries, crlf):
    """entries: (link, caption) for lines of their own, or a list of such
    pairs for one line holding several links (only the first is followed)."""
    page = Page(crlf)
    head(page, title, nav=False)
    page.add(f"<h2>{title}</h2>", "<ul>")
    for e in entries:
        if isinstance(e, list):
            page.add("<li>" + "　/　".join(f"<a href=\"{l}\">{c}</a>" for l, c in e) + "</li>")
        else:
            page.add(f"  <li><a href=\"{e[0]}\">{e[1]}</a></li>")
    page.add("</ul>")
    foot(page)
    return page


# --------------------------------------------------- expected result rows

def lotto_rows(kind, draws):
    return [",".join([kind, d.heading.text, d.date.text, short_date(d.day)] + [v.text for v in d.values])
            for d in draws]


def numbers_rows(draws):
    rows = []
    for d in draws:
        common = [d.heading.text, d.date.text, short_date(d.day)]
        rows.append(",".join(["NUM3"] + common + [d.values[0].text]))
        rows.append(",".join(["NUM4"] + common + [d.values[1].text]))
    return rows


# --------------------------------------------- model used only to check

def model_clean(data):
    text = data.decode(ENC)
    text = re.sub(r"<!--.*?-->|<[^>]*>", " ", text, flags=re.S)
    lines = (l.strip(" \t\r\n\v\f") for l in re.split(r"\r\n|\r|\n", text))
    return [l for l in lines if l]


def model_lotto(lines, kind, after, dates):
    rows, i = [], 0
    while i < len(lines):
        if re.search(r"第[0-9]+回", lines[i]):
            part = lines[i:i + 2 + after]
            assert len(part) == 2 + after, "draw cut short"
            rows.append(",".join([kind, part[0], part[1], dates[part[1]]] + part[2:]))
            i += 2 + after
        else:
            i += 1
    return rows


def model_numbers(lines, dates):
    rows, i = [], 0
    while i < len(lines):
        if lines[i] != "回別":
            i += 1
            continue
        i += 1
        heads = []
        while lines[i] != "抽せん日":
            heads.append(lines[i])
            i += 1
        assert len(heads) <= 5
        i += 1
        n = len(heads)
        when = lines[i:i + n]
        i += n + 2
        v3 = lines[i:i + n]
        i += n + 2
        v4 = lines[i:i + n]
        i += n
        for k in range(n):
            common = [heads[k], when[k], dates[when[k]]]
            rows.append(",".join(["NUM3"] + common + [v3[k]]))
            rows.append(",".join(["NUM4"] + common + [v4[k]]))
    return rows


def model_labelled(lines, kind, picks, dates):
    """The recent pages as their labels lay them out, for the layouts the
    site uses: a table per draw, a table of rows, draws in columns."""
    number = re.compile(r"^[0-9]+$")
    heading = re.compile(r"第[0-9]+回")
    labels = {"回別", "抽せん日", "本数字", "ボーナス数字", "当せん番号", "備考", "ストレート"}
    rows, i = [], 0

    def row(h, date, values):
        return ",".join([kind, h, date, dates[date]] + values)

    while i < len(lines):
        if lines[i] != "回別":
            i += 1
            continue
        if heading.search(lines[i + 1]):
            heads = []
            i += 1
            while heading.search(lines[i]):
                heads.append(lines[i])
                i += 1
            fields = {}
            while i < len(lines) and lines[i] != "回別":
                label = lines[i]
                i += 1
                if label in ("抽せん日", "ボーナス数字", "当せん番号"):
                    fields[label] = lines[i:i + len(heads)]
                    i += len(heads)
                elif label == "本数字":
                    fields[label] = [lines[i:i + picks]]
                    i += picks
            for k, h in enumerate(heads):
                values = fields["本数字"][k] + [fields["ボーナス数字"][k]] if picks > 1 else [fields["当せん番号"][k]]
                rows.append(row(h, fields["抽せん日"][k], values))
            continue
        # a header of labels, then a row per draw
        while lines[i] in labels:
            i += 1
        while i < len(lines) and heading.search(lines[i]):
            h, date = lines[i], lines[i + 1]
            i += 2
            values = []
            while len(values) < picks:
                values += lines[i].split()
                i += 1
            bonus = []
            if picks > 1:
                bonus = [lines[i]]
                i += 1
            i += 1  # the last column, no field
            rows.append(row(h, date, values + bonus))
            assert picks == 1 or all(number.match(v) for v in values)
    return rows


# ------------------------------------------------------------------ build

def build():
    rng = random.Random(SEED)
    # The recent pages' markup draws on its own generator, so that the
    # table of draws and the past pages stay as they were before those
    # pages had rows.
    recent_rng = random.Random(SEED + 1)
    site = {}      # relative path -> bytes
    golden = {}    # result file name -> rows
    links = {}     # index name -> links in the order the program finds them
    dates = {}     # date cell text -> short date, for the check only
    checks = []    # (page bytes, model, expected rows)

    def remember(draws):
        for d in draws:
            assert dates.setdefault(d.date.text, short_date(d.day)) == short_date(d.day)

    # NUMBERS: four past pages of column blocks, two recent pages. The
    # newest draw is on the recent pages only, as on a site whose past-data
    # pages lag.
    num = numbers_draws(rng, 1201, datetime.date(2003, 2, 3), 193)
    remember(num)
    num_pages = split(num[:-1], [50, 50, 50, 42])
    num_links = []
    for p, draws in enumerate(num_pages):
        name = f"num{p + 1:04d}.html"
        title = f"ナンバーズ　過去の当せん番号（{page_caption(draws)}）"
        page = numbers_page(title, draws, rng, crlf=p % 2 == 0, empty_block=p == len(num_pages) - 1)
        site[f"numbers/{name}"] = page.bytes()
        golden[name[:-5] + ".txt"] = numbers_rows(draws)
        checks.append((page.bytes(), lambda l: model_numbers(l, dates), golden[name[:-5] + ".txt"]))
        num_links.append((name, page_caption(draws)))
    recent = num[-10:]
    for kind, tag, which in (("num3", "NUM3", 0), ("num4", "NUM4", 1)):
        name = f"{kind}-h0001.html"
        only = [Draw(d.heading, d.day, d.form, [d.values[which]]) for d in recent]
        title = f"ナンバーズ{kind[3]}　最近の当せん番号"
        if kind == "num3":
            page = recent_list_page(title, only, recent_rng, crlf=True)
        else:
            page = recent_columns_page(title, only, crlf=True)
        site[f"numbers/{name}"] = page.bytes()
        golden[name[:-5] + ".txt"] = [",".join([tag, d.heading.text, d.date.text, short_date(d.day), d.values[0].text])
                                      for d in reversed(only)]
        checks.append((page.bytes(), (lambda t: lambda l: model_labelled(l, t, 1, dates))(tag),
                       golden[name[:-5] + ".txt"]))
    links["numtop01.html"] = [l for l, _ in num_links] + ["num3-h0001.html", "num4-h0001.html"]
    site["numbers/numtop01.html"] = index_page(
        "ナンバーズ　当せん番号案内",
        num_links + [[("num3-h0001.html", "ナンバーズ3 最近の結果"), ("num4-h0001.html", "ナンバーズ4 最近の結果")],
                     ("num4-h0001.html", "ナンバーズ4 最近の結果（一覧）")],
        crlf=True).bytes()

    # MINI LOTO and LOTO6: three past pages each, one recent page each.
    mini = lotto_draws(rng, 301, datetime.date(2005, 4, 5), 117, 5, 31, pad=True)
    loto6 = lotto_draws(rng, 101, datetime.date(2004, 1, 8), 113, 6, 43, pad=False)
    remember(mini)
    remember(loto6)
    loto_links = []
    for kind, draws, sizes, prefix, pick, label in (
            ("MINI_LOTO", mini, [40, 40, 36], "loto", 5, "ミニロト"),
            ("LOTO6", loto6, [40, 40, 32], "loto6", 6, "ロト6")):
        for p, part in enumerate(split(draws[:-1], sizes)):
            name = f"{prefix}{p + 1:04d}.html"
            # Full-width digits: "第１回" in a title is no draw heading.
            title = f"{label}　過去の当せん番号　{page_caption(part).translate(FULLWIDTH)}"
            page = lotto_page(title, part, pick, rng, crlf=p != 1, label=label)
            site[f"miniloto/{name}"] = page.bytes()
            golden[name[:-5] + ".txt"] = lotto_rows(kind, part)
            after = pick + 1
            checks.append((page.bytes(), (lambda k, a: lambda l: model_lotto(l, k, a, dates))(kind, after),
                           golden[name[:-5] + ".txt"]))
            loto_links.append((name, f"{label} {page_caption(part)}"))
    for name, kind, title, draws, pick in (
            ("loto-h0001.html", "MINI_LOTO", "ミニロト　最近の当せん番号", mini[-8:], 5),
            ("lt6-h0001.html", "LOTO6", "ロト6　最近の当せん番号", loto6[-8:], 6)):
        if kind == "MINI_LOTO":
            page = recent_tables_page(title, draws, recent_rng, crlf=False)
        else:
            page = recent_rows_page(title, draws, pick, recent_rng, crlf=False)
        site[f"miniloto/{name}"] = page.bytes()
        golden[name[:-5] + ".txt"] = lotto_rows(kind, list(reversed(draws)))
        checks.append((page.bytes(), (lambda k, a: lambda l: model_labelled(l, k, a, dates))(kind, pick),
                       golden[name[:-5] + ".txt"]))
        loto_links.append((name, title))
    links["lototop01.html"] = [l for l, _ in loto_links]
    site["miniloto/lototop01.html"] = index_page("ミニロト・ロト6　当せん番号案内", loto_links, crlf=False).bytes()

    # The model must read back from the pages exactly what the table says.
    for data, model, expected in checks:
        got = model(model_clean(data))
        if got != expected:
            for a, b in zip(got, expected):
                if a != b:
                    sys.exit(f"page check failed:\n  page:  {a}\n  table: {b}")
            sys.exit(f"page check failed: {len(got)} rows read, {len(expected)} expected")
    forms_seen = {d.form for d in num + mini + loto6}
    assert forms_seen == set(DATE_FORMS), forms_seen
    return site, golden, links, draw_counts(num, mini, loto6)


def draw_counts(num, mini, loto6):
    """What the statistics tab and the exports must show for the site's
    draws, straight from the table:
        draws <kind> <count> <first> <first date> <last> <last date>
        drawn <kind> <place or -> <times each number or digit came up>
        bonus <kind> - <times each number was the bonus>
        draw <kind> <number> <date> <digits from the left, or main numbers ascending and the bonus>"""
    def number(d):
        return int(d.heading.text.split("回")[0][1:])

    listed = []
    for kind, draws, values in (("NUM3", num, lambda d: list(d.values[0].text)),
                                ("NUM4", num, lambda d: list(d.values[1].text)),
                                ("MINI_LOTO", mini, lambda d: [v.text for v in d.values]),
                                ("LOTO6", loto6, lambda d: [v.text for v in d.values])):
        for d in draws:
            listed.append(f"draw {kind} {number(d)} {short_date(d.day)} " + " ".join(str(int(v)) for v in values(d)))

    lines = []
    for kind, draws, values in (("NUM3", num, lambda d: d.values[0].text),
                                ("NUM4", num, lambda d: d.values[1].text)):
        lines.append(f"draws {kind} {len(draws)} {number(draws[0])} {short_date(draws[0].day)} "
                     f"{number(draws[-1])} {short_date(draws[-1].day)}")
        for place in range(len(values(draws[0]))):
            times = [0] * 10
            for d in draws:
                times[int(values(d)[place])] += 1
            lines.append(f"drawn {kind} {place} " + " ".join(map(str, times)))
    for kind, draws, top in (("MINI_LOTO", mini, 31), ("LOTO6", loto6, 43)):
        lines.append(f"draws {kind} {len(draws)} {number(draws[0])} {short_date(draws[0].day)} "
                     f"{number(draws[-1])} {short_date(draws[-1].day)}")
        drawn, bonus = [0] * top, [0] * top
        for d in draws:
            for v in d.values[:-1]:
                drawn[int(v.text) - 1] += 1
            bonus[int(d.values[-1].text) - 1] += 1
        lines.append(f"drawn {kind} - " + " ".join(map(str, drawn)))
        lines.append(f"bonus {kind} - " + " ".join(map(str, bonus)))
    return lines + listed


def page_caption(draws):
    return f"第{draws[0].heading.text.split('回')[0][1:]}回～第{draws[-1].heading.text.split('回')[0][1:]}回"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def main():
    site, golden, links, counts = build()
    for sub in ("numbers", "miniloto"):
        shutil.rmtree(os.path.join(HERE, sub), ignore_errors=True)
    shutil.rmtree(GOLDEN, ignore_errors=True)
    shutil.rmtree(LINKS, ignore_errors=True)
    for rel, data in sorted(site.items()):
        write(os.path.join(HERE, rel), data)
    for name, rows in sorted(golden.items()):
        write(os.path.join(GOLDEN, name), "".join(r + "\r\n" for r in rows).encode(ENC))
    for name, found in sorted(links.items()):
        write(os.path.join(LINKS, name[:-5] + ".txt"), "".join(l + "\n" for l in found).encode("ascii"))
    write(DRAWS, "".join(l + "\n" for l in counts).encode("ascii"))
    draws = sum(int(l.split()[2]) for l in counts if l.startswith("draws ") and not l.startswith("draws NUM4 "))
    print(f"{len(site)} pages, {len(golden)} result files, {draws} draws")


if __name__ == "__main__":
    main()
