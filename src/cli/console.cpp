#include "cli/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "acquire/acquisition.h"
#include "files/fd.h"

namespace numloto {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarCells = 20;
constexpr std::string_view kStarted = "取得開始: ";
constexpr std::string_view kErase = "\r\x1b[K";

// The message of a log line: what follows its "yyyy/mm/dd hh:mm:ss >".
std::string_view Message(std::string_view line) {
  const auto mark = line.find(" >");
  return mark == std::string_view::npos ? line : line.substr(mark + 2);
}

// The code point starting at `i` (a stray byte stands for itself), and its
// length.
char32_t CodePointAt(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b = static_cast<unsigned char>(s[i]);
  length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (i + length > s.size()) length = 1;
  if (length == 1) return b;
  char32_t cp = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  return cp;
}

bool IsWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
         (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
         (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// The longest start of `s` that takes at most `width` columns.
std::string_view CutToWidth(std::string_view s, std::size_t width) {
  std::size_t used = 0;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t length = 0;
    const std::size_t w = IsWide(CodePointAt(s, i, length)) ? 2 : 1;
    if (used + w > width) return s.substr(0, i);
    used += w;
    i += length;
  }
  return s;
}

// The length of the well-formed UTF-8 character of two or more bytes at the
// start of `s`, 0 when there is none there.
std::size_t Utf8Length(std::string_view s) {
  const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  const unsigned lead = at(0);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string VisibleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b >= 0x20 && b < 0x7F ? 1 : Utf8Length(text.substr(i));
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    const bool c1 = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length > 0 && !c1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    // A control, or a byte of no character: each byte shown by its value.
    for (const std::size_t end = i + (c1 ? 2 : 1); i < end; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

std::size_t TextWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 0;
    width += IsWide(CodePointAt(utf8, i, length)) ? 2u : 1u;
    i += length;
  }
  return width;
}

TConsole::TConsole(int fd, bool quiet, bool bar) : fd_(fd), quiet_(quiet), bar_(bar) {}

TConsole::~TConsole() { EndProgress(); }

void TConsole::Write(std::string_view bytes) {
  // A log that cannot be written must not stop the run; what it could not
  // say is lost.
  WriteAll(fd_, bytes);
}

void TConsole::Append(const std::string& line) {
  const std::string_view message = Message(line);
  if (const auto at = message.find(kStarted); at != std::string_view::npos) {
    page_ = std::string(message.substr(0, at));
    if (!page_.empty()) page_ += ' ';
    page_ = VisibleText(page_ + UrlFileName(std::string(message.substr(at + kStarted.size()))));
  }
  if (quiet_) return;
  WriteLine(line);
}

void TConsole::PageFailed(const std::string& url, const std::string& reason) {
  lastFailure_ = VisibleText("取得失敗: " + reason + ": " + url);
  if (quiet_) WriteLine(LogLine(lastFailure_, std::time(nullptr)));
}

void TConsole::WriteLine(const std::string& line) {
  std::string out;
  if (shown_) {
    out = kErase;
    shown_ = false;
    dirty_ = true;
  }
  out += VisibleText(line);
  out += '\n';
  Write(out);
}

void TConsole::Error(std::initializer_list<std::string_view> lines) {
  EraseBar();
  std::string out;
  lastFailure_.clear();
  for (const std::string_view line : lines) {
    const std::string visible = VisibleText(line);
    if (!out.empty()) lastFailure_ += '\n';
    lastFailure_ += visible;
    out += visible;
    out += '\n';
  }
  Write(out);
}

void TConsole::Progress(std::int32_t Total, std::int32_t Done, TFetchProgressKind Kind, int percent) {
  if (!bar_) return;
  if (Kind == pkDone) {
    fetching_ = false;
    EraseBar();
    return;
  }
  fetching_ = true;
  status_ = ProgressStatusText(Total, Done, Kind);
  percent_ = percent;
  dirty_ = true;
  Tick();
}

void TConsole::Tick() {
  if (!bar_ || !fetching_ || !dirty_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = now;
  dirty_ = false;
  shown_ = true;
  std::string out = "\r";  // back to the line's start, then over it
  out += BarLine();
  out += "\x1b[K";
  Write(out);
}

void TConsole::EndProgress() {
  fetching_ = false;
  EraseBar();
}

void TConsole::EraseBar() {
  if (!shown_) return;
  shown_ = false;
  Write(kErase);
}

std::string TConsole::BarLine() const {
  const int filled = percent_ * kBarCells / 100;
  // Appended piece by piece: "a" + std::string(...) trips a false -Wrestrict
  // of g++ 12 at -O3.
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarCells - filled), '-');
  line += "] ";
  const std::string percent = std::to_string(percent_) + "%";
  line.append(4 - std::min<std::size_t>(4, percent.size()), ' ');
  line += percent;
  line += ' ';
  line += status_;
  line += ' ';
  line += page_;
  winsize size{};
  const std::size_t columns = ::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  // One column spare: a line that fills the last one makes some terminals
  // wrap, and the next redraw would land on the line below.
  return std::string(CutToWidth(line, columns - 1));
}

}  // namespace numloto
