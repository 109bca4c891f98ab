#pragma once
// Rows of the recent-data pages, read by the page's labels and contents.
#include "analyze/analyze_context.h"
#include "analyze/draw_kinds.h"

namespace numloto {

// Appends to ctx.Rows one row of `kind` for every draw in ctx.Lines that
// reads whole, in page order, in the shape of the past-data rows
// (draw_kinds.h): the tag, the draw's heading line and its date line as
// they stand, the date's ShortDateField, then the value fields, each as
// the page writes it (LOTO: the main numbers in page order, then the
// bonus; NUMBERS: the number).
//
// Each line (CP932) is one of:
//   heading  a line holding 第<digits>回 (DrawNumber, row_fields.h);
//   label    blanks aside, 回別 or 回号 (the draw), 抽せん日 or 抽選日 (the
//            date), 本数字 (LOTO: the main numbers), ボーナス数字 (LOTO: the
//            bonus), 当せん番号 or 当選番号 (NUMBERS: the number). On a LOTO
//            page 当せん番号 heads 本数字 and ボーナス数字 and names no field;
//            a label of the other game names none either;
//   cell     a date (ReadWrittenDate, short_date.h), or numbers: one value
//            field (FieldDigits, row_fields.h) or several split by blanks;
//   other.
//
// Two layouts are read, in any mix on one page:
//   columns  headings on consecutive lines, after labels naming the draw
//            alone or not, are a draw each. The labels after them, in any
//            order, each followed by its cells, give their fields: a date,
//            a bonus or a NUMBERS number is one cell a draw; main numbers
//            are one cell a draw holding them all, or rows of one cell a
//            draw holding one (a draw alone: a row of single numbers). With
//            a single draw, several labels in a row are followed by their
//            cells in that order. Other lines between fields are passed
//            over. The draws' fields end at the next heading, draw label,
//            or labels followed by a heading.
//   rows     labels in a row (at most three other lines between two of
//            them) that name the draw or are followed by a heading are a
//            table's header; a missing draw label stands first. Each later
//            heading is a draw, its row the cells right before and after it
//            in the header's order (main numbers in one cell or a cell
//            each). The table ends at the next label, or at a heading
//            followed by a label when the draw column is not the last.
//
// A draw reads whole when each field was given once and in exactly its
// cells (a run of number cells is never cut: one longer than its fields
// gives no field), its heading line holds no ",", and its values are the
// kind's count of the kind's numbers or digits (LOTO: no number twice).
// Only such a draw gives a row. A heading that no cell was given to is no
// draw (a title, a draw yet to come); every other draw that does not read
// whole is named in ctx.Log, "  読めない抽せん: <count>件 (第N回, …)" (the
// first ten). Where a missing or extra line would leave a field to either
// of two draws, neither reads whole: two rows that meet where a row's cells
// do not read; a row whose heading follows another heading directly; the
// draws of a heading right where labelled draws' fields should be; every
// draw in columns on a page that gives a field before its first heading
// (such a page writes fields before their draws).
//
// Throws nothing but std::bad_alloc.
void ParseRecent(TAnalyzeContext& ctx, TDrawKind kind);

// The extractors of the page-kind table.
void ParseMiniLotoRecent(TAnalyzeContext& ctx);
void ParseLoto6Recent(TAnalyzeContext& ctx);
void ParseNumbers3Recent(TAnalyzeContext& ctx);
void ParseNumbers4Recent(TAnalyzeContext& ctx);

}  // namespace numloto
