/*
 * Reads tickets from typed text, checks them and writes them back as text. Small UTF-8 helpers
 * scan the input byte by byte and accept ASCII or full-width digits, blanks and commas. ReadTicket
 * checks the type against the game, then the numbers for count, range and repeats, then the draw
 * range, then the play rules, and answers the first problem, or "" on success. ReadTicketText
 * splits the colon short form into fields for ReadTicket, and TicketProblem checks an already
 * built TTicket against the same rules. The tables are indexed by enum value, so their order must
 * follow TPlayType and TDrawKind.
 */
#include "history/tickets.h"

#include <algorithm>
#include <vector>

#include "text/ascii.h"

namespace numloto {
namespace {

// Loops over types start at ptStraight, so the ptNone slot is never matched or listed.
constexpr std::array<std::string_view, kPlayTypes> kTypeTexts = {"", "ストレート", "ボックス", "セット", "ミニ"};
constexpr std::array<std::string_view, kPlayTypes> kTypeKeys = {"", "straight", "box", "set", "mini"};
constexpr std::array<std::string_view, kDrawKinds> kGameKeys = {"numbers3", "numbers4", "miniloto", "loto6"};

// Full-width digits are U+FF10 to U+FF19.
constexpr std::string_view kWideDigitLead = "\xEF\xBC";

// The digit starting `text`, with its length in bytes; -1 when there is none.
int DigitAt(std::string_view text, std::size_t& length) {
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    length = 1;
    return text[0] - '0';
  }
  // A full-width digit is three UTF-8 bytes, EF BC and then 0x90 to 0x99, so the digit is the
  // third byte minus 0x90; U+FF17 is EF BC 97 and reads as 7.
  if (text.size() >= 3 && text.starts_with(kWideDigitLead)) {
    const auto third = static_cast<unsigned char>(text[2]);
    if (third >= 0x90 && third <= 0x99) {
      length = 3;
      return third - 0x90;
    }
  }
  // A length of 0 signals no digit, and callers test the length rather than the answer.
  length = 0;
  return -1;
}

// The length of the blank (ASCII or full-width) starting `text`, 0 when none.
std::size_t BlankAt(std::string_view text) {
  if (text.starts_with(' ') || text.starts_with('\t')) return 1;
  if (text.starts_with("\u3000")) return 3;
  return 0;
}

// The length of the separator starting `text` (a blank, a comma ASCII or
// full-width, "、"), 0 when none.
std::size_t SeparatorAt(std::string_view text) {
  if (const std::size_t blank = BlankAt(text)) return blank;
  if (text.starts_with(',')) return 1;
  if (text.starts_with("\uFF0C") || text.starts_with("\u3001")) return 3;
  return 0;
}

// The length of the UTF-8 character starting `text` (1 for a stray byte).
std::size_t CharLength(std::string_view text) {
  // The length comes from the lead byte alone and is clamped to what remains, so a cut-off
  // sequence cannot reach past the view. `text` must not be empty, since text[0] is read.
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return std::min(length, text.size());
}

// Strips ASCII and ideographic blanks from both ends; the back loop repeats until neither kind
// ends the text, so a mix of them is removed entirely.
std::string_view Trimmed(std::string_view text) {
  while (const std::size_t blank = BlankAt(text)) text.remove_prefix(blank);
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    if (text.ends_with(' ') || text.ends_with('\t')) {
      text.remove_suffix(1);
      trimmed = true;
    } else if (text.ends_with("\u3000")) {
      text.remove_suffix(3);
      trimmed = true;
    }
  }
  return text;
}

// The runs of digits in `text` between separators, as ASCII digits; the
// answer is the message when anything else stands there.
std::string SplitDigits(std::string_view text, std::vector<std::string>& items) {
  // Each digit is stored as ASCII as it is read, so one run can mix ASCII and full-width digits.
  // Repeated separators give no empty item, so "1,, 2" gives "1" and "2".
  std::string item;
  while (!text.empty()) {
    std::size_t length = 0;
    if (const int digit = DigitAt(text, length); length > 0) {
      item += static_cast<char>('0' + digit);
    } else if ((length = SeparatorAt(text)) > 0) {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      // Quotes only the offending character, using CharLength so a multibyte character is not cut.
      return "数字ではありません: " + std::string(text.substr(0, CharLength(text)));
    }
    text.remove_prefix(length);
  }
  if (!item.empty()) items.push_back(std::move(item));
  // Input made only of separators, or nothing at all, gives this message rather than a count
  // error.
  return items.empty() ? "数字がありません" : "";
}

// The value of ASCII digits; values past 999 read as 1000, out of every range.
int ItemValue(std::string_view digits) {
  // Clamping at each step keeps long digit runs from overflowing int; leading zeros add nothing,
  // so "007" is 7.
  int value = 0;
  for (char c : digits) value = std::min(value * 10 + (c - '0'), 1000);
  return value;
}

// The digits without their leading zeros, "0" for zero.
std::string Significant(const std::string& digits) {
  // Used in messages so "007" is reported as 7.
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// Lists the types the game has, joined with "、", for messages.
std::string TypesOf(TDrawKind kind) {
  std::string list;
  for (int t = ptStraight; t < kPlayTypes; ++t) {
    if (!GameHasType(kind, static_cast<TPlayType>(t))) continue;
    if (!list.empty()) list += "、";
    list += kTypeTexts[static_cast<std::size_t>(t)];
  }
  return list;
}

std::string Name(TDrawKind kind) { return std::string(DrawShape(kind).Name); }

// The draw number of a range field: "" is 0, else 第N回 or N from 1 to
// kMaxDrawNumber.
std::string ReadDrawField(std::string_view text, const char* which, std::int64_t& number) {
  // Reset first so an empty field answers 0.
  number = 0;
  std::string_view rest = Trimmed(text);
  if (rest.empty()) return "";
  const std::string_view dai = "第";
  const std::string_view kai = "回";
  // The 第…回 wrapper is stripped only when both ends are present with something between; otherwise
  // the markers fail as non-digits.
  if (rest.starts_with(dai) && rest.ends_with(kai) && rest.size() > dai.size() + kai.size())
    rest = rest.substr(dai.size(), rest.size() - dai.size() - kai.size());
  // The message quotes the trimmed input, not the stripped digits.
  std::string bad =
      std::string(which) + "の回が正しくありません: " + std::string(Trimmed(text)) + " (1から999999999まで)";
  for (std::size_t length = 0; !rest.empty(); rest.remove_prefix(length)) {
    const int digit = DigitAt(rest, length);
    if (length == 0) return bad;
    number = number * 10 + digit;
    // Checked after every digit, so the value stays far inside int64 however long the run is.
    if (number > kMaxDrawNumber) return bad;
  }
  // An all-zero field such as "0" or "第00回" is refused, because 0 means no bound.
  return number == 0 ? bad : "";
}

// The numbers of a ticket whose kind and type are set: their count, range
// and repeats. Sorts LOTO numbers.
std::string ReadNumbers(std::string_view text, TTicket& ticket) {
  const TDrawShape& shape = DrawShape(ticket.Kind);
  std::vector<std::string> items;
  if (std::string problem = SplitDigits(text, items); !problem.empty()) return problem;
  // NUMBERS digits written together.
  if (shape.Positional && items.size() == 1 && items[0].size() > 1) {
    const std::string together = items[0];
    items.clear();
    for (char c : together) items.emplace_back(1, c);
  }
  // A ミニ typed as the game's three digits keeps the last two.
  if (ticket.Type == ptMini && items.size() == 3) items.erase(items.begin());
  const int count = ticket.Count();
  if (static_cast<int>(items.size()) != count) {
    const char* unit = shape.Positional ? "桁" : "個";
    const std::string game = Name(ticket.Kind) + (ticket.Type == ptMini ? "のミニ" : "");
    return "数字の数が違います: " + std::to_string(items.size()) + unit + " (" + game + "は" + std::to_string(count) +
           unit + ")";
  }
  // A bitmask of values already seen. Values reaching the shift have passed the range check, so
  // Low..High must stay under 64. Repeats are refused only for LOTO; NUMBERS digits may repeat.
  std::uint64_t seen = 0;
  for (int k = 0; k < count; ++k) {
    const std::string& item = items[static_cast<std::size_t>(k)];
    const int value = ItemValue(item);
    if (value < shape.Low || value > shape.High)
      return "範囲外の数字です: " + Significant(item) + " (" + Name(ticket.Kind) + "は" + std::to_string(shape.Low) +
             "から" + std::to_string(shape.High) + "まで)";
    if (!shape.Positional && (seen >> value & 1) != 0) return "数字が重複しています: " + Significant(item);
    seen |= std::uint64_t{1} << value;
    ticket.Numbers[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value);
  }
  // LOTO numbers are stored ascending, so the same numbers typed in another order give equal
  // tickets; NUMBERS keep their positions.
  if (!shape.Positional) std::sort(ticket.Numbers.begin(), ticket.Numbers.begin() + count);
  return "";
}

// What is wrong beyond the numbers' shape: a ボックス or セット of one
// digit, a range ending before it starts.
std::string PlayProblem(const TTicket& ticket) {
  // Only the first Count() digits are compared.
  if (ticket.Type == ptBox || ticket.Type == ptSet) {
    const auto end = ticket.Numbers.begin() + ticket.Count();
    if (std::all_of(ticket.Numbers.begin(), end, [&](std::uint8_t d) { return d == ticket.Numbers[0]; }))
      return "同じ数字だけの" + std::string(PlayTypeText(ticket.Type)) + "は買えません: " + TicketNumbersText(ticket);
  }
  // Checked only when both ends are set; an open end never conflicts.
  if (ticket.From != 0 && ticket.To != 0 && ticket.To < ticket.From)
    return "範囲の終わりが始まりより前です: 第" + std::to_string(ticket.From) + "回から第" + std::to_string(ticket.To) +
           "回";
  return "";
}

// Picks one of three messages: NUMBERS with no type asks for one and lists the game's types; LOTO
// with a type says the game has none; a type the NUMBERS game lacks (ミニ on NUMBERS4) lists the
// ones it has.
std::string TypeProblem(TDrawKind kind, TPlayType type) {
  if (GameHasType(kind, type)) return "";
  if (type == ptNone) return "種類を指定してください (" + Name(kind) + ": " + TypesOf(kind) + ")";
  if (!DrawShape(kind).Positional) return Name(kind) + "に種類はありません: " + std::string(PlayTypeText(type));
  return Name(kind) + "に" + std::string(PlayTypeText(type)) + "はありません (" + TypesOf(kind) + ")";
}

}  // namespace

std::string_view GameKey(TDrawKind kind) { return kGameKeys[kind]; }
std::string_view PlayTypeText(TPlayType type) { return kTypeTexts[type]; }
std::string_view PlayTypeKey(TPlayType type) { return kTypeKeys[type]; }

std::optional<TPlayType> PlayTypeFromName(std::string_view name) {
  name = Trimmed(name);
  for (int t = ptStraight; t < kPlayTypes; ++t) {
    const auto k = static_cast<std::size_t>(t);
    // The Japanese text must match exactly after trimming. The key matches in any ASCII case, and
    // the equal-size test makes StartsWithNoCase a whole-word match, so "boxes" is refused.
    if (name == kTypeTexts[k] || (name.size() == kTypeKeys[k].size() && StartsWithNoCase(name, kTypeKeys[k])))
      return static_cast<TPlayType>(t);
  }
  return std::nullopt;
}

bool GameHasType(TDrawKind kind, TPlayType type) {
  if (!DrawShape(kind).Positional) return type == ptNone;
  return type == ptStraight || type == ptBox || type == ptSet || (type == ptMini && kind == dkNumbers3);
}

std::optional<TDrawKind> GameFromName(std::string_view name) {
  std::string key;
  // Blanks are dropped and every other byte goes through AsciiLower, so "MINI LOTO" becomes
  // "miniloto".
  for (std::size_t length = 0; !name.empty(); name.remove_prefix(length)) {
    length = BlankAt(name);
    if (length == 0) {
      length = 1;
      key += AsciiLower(name[0]);
    }
  }
  for (TDrawKind kind : AllDrawKinds)
    if (key == kGameKeys[kind]) return kind;
  return std::nullopt;
}

std::string ReadTicket(const TTicketFields& fields, TTicket& ticket) {
  // Reset first so slots past Count() are 0, which the defaulted operator== relies on for equal
  // tickets.
  ticket = TTicket{};
  ticket.Kind = fields.Kind;
  // A blank-only type counts as none and leaves ptNone, which TypeProblem accepts only for LOTO.
  if (!Trimmed(fields.Type).empty()) {
    const std::optional<TPlayType> type = PlayTypeFromName(fields.Type);
    if (!type)
      return "種類が正しくありません: " + std::string(Trimmed(fields.Type)) + " (" +
             (DrawShape(fields.Kind).Positional ? Name(fields.Kind) + ": " + TypesOf(fields.Kind)
                                                : Name(fields.Kind) + "に種類はありません") +
             ")";
    ticket.Type = *type;
  }
  // The type is settled before the numbers, because Count() and the ミニ rule depend on it.
  if (std::string problem = TypeProblem(ticket.Kind, ticket.Type); !problem.empty()) return problem;
  if (std::string problem = ReadNumbers(fields.Numbers, ticket); !problem.empty()) return problem;
  if (std::string problem = ReadDrawField(fields.From, "開始", ticket.From); !problem.empty()) return problem;
  if (std::string problem = ReadDrawField(fields.To, "終了", ticket.To); !problem.empty()) return problem;
  return PlayProblem(ticket);
}

std::string ReadTicketText(std::string_view text, TTicket& ticket) {
  std::string bad =
      "購入番号の形が正しくありません: " + std::string(text) + " (例: LOTO6:1,5,12,23,34,41、NUMBERS3:123:ボックス)";
  // Only the first two colons split. A third stays inside the type and makes it unknown, and an
  // empty numbers part reaches ReadTicket as having no digits.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return bad;
  const std::string_view game = text.substr(0, colon);
  std::string_view numbers = text.substr(colon + 1);
  std::string_view type;
  if (const std::size_t second = numbers.find(':'); second != std::string_view::npos) {
    type = numbers.substr(second + 1);
    numbers = numbers.substr(0, second);
    // A trailing colon with nothing after it is refused as malformed rather than read as no type.
    if (Trimmed(type).empty()) return bad;
  }
  const std::optional<TDrawKind> kind = GameFromName(game);
  if (!kind)
    return "ゲームが正しくありません: " + std::string(Trimmed(game)) + " (NUMBERS3、NUMBERS4、MINI LOTO、LOTO6)";
  // The short form carries no draw range, so From and To read as 0.
  return ReadTicket({*kind, std::string(numbers), std::string(type), "", ""}, ticket);
}

// Checks the stored values rather than text. Draw bounds may be 0, meaning no bound, up to
// kMaxDrawNumber.
std::string TicketProblem(const TTicket& ticket) {
  if (std::string problem = TypeProblem(ticket.Kind, ticket.Type); !problem.empty()) return problem;
  const TDrawShape& shape = DrawShape(ticket.Kind);
  std::uint64_t seen = 0;
  for (int k = 0; k < ticket.Count(); ++k) {
    const int value = ticket.Numbers[static_cast<std::size_t>(k)];
    if (value < shape.Low || value > shape.High)
      return "範囲外の数字です: " + std::to_string(value) + " (" + Name(ticket.Kind) + "は" +
             std::to_string(shape.Low) + "から" + std::to_string(shape.High) + "まで)";
    if (!shape.Positional && (seen >> value & 1) != 0) return "数字が重複しています: " + std::to_string(value);
    seen |= std::uint64_t{1} << value;
  }
  for (std::int64_t draw : {ticket.From, ticket.To})
    if (draw < 0 || draw > kMaxDrawNumber)
      return "回が正しくありません: " + std::to_string(draw) + " (1から999999999まで)";
  return PlayProblem(ticket);
}

// Numbers are written without padding and without the range, so a ticket's From and To are lost in
// this form.
std::string TicketText(const TTicket& ticket) {
  std::string text = Name(ticket.Kind) + ":";
  for (int k = 0; k < ticket.Count(); ++k)
    text += (k ? "," : "") + std::to_string(ticket.Numbers[static_cast<std::size_t>(k)]);
  if (ticket.Type != ptNone) text += ":" + std::string(PlayTypeText(ticket.Type));
  return text;
}

// LOTO values get a leading zero, as two characters each; NUMBERS values are single digits, one
// character each.
std::string TicketNumbersText(const TTicket& ticket) {
  std::string text;
  const bool positional = DrawShape(ticket.Kind).Positional;
  for (int k = 0; k < ticket.Count(); ++k) {
    const int value = ticket.Numbers[static_cast<std::size_t>(k)];
    if (positional) {
      text += static_cast<char>('0' + value);
    } else {
      if (k) text += ' ';
      text += static_cast<char>('0' + value / 10);
      text += static_cast<char>('0' + value % 10);
    }
  }
  return text;
}

std::string TicketRangeText(const TTicket& ticket) {
  std::string text;
  if (ticket.From != 0) text += "第" + std::to_string(ticket.From) + "回から";
  // まで is added only when there is no start; with both ends set, the start's から joins them.
  if (ticket.To != 0) text += "第" + std::to_string(ticket.To) + "回" + (ticket.From != 0 ? "" : "まで");
  return text;
}

}  // namespace numloto
