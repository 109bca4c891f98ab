/*
 * Keeps, per URL, the HTTP validators together with the saved page's size and hash. The file holds
 * a heading line and then one tab-separated, percent-escaped line per entry. Load reads the file
 * all or nothing into the map. Find and Set work on that map, and Save rewrites the whole file
 * from it in URL order.
 */
#include "acquire/validators.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "files/file_io.h"
#include "files/save_batch.h"
#include "text/ascii.h"
#include "text/errors.h"

namespace numloto {

namespace {

// The first line of the file; a file written by another version starts
// otherwise and is not read.
constexpr std::string_view kHeading = "numloto validators 1";

// Tabs part the fields and a line ends each entry, so these (every control
// character) and "%" are written as "%XX".
void AppendField(std::string& out, std::string_view field) {
  for (const char ch : field) {
    const auto c = static_cast<unsigned char>(ch);
    // A raw tab written here could be taken as a field separator. Escaping it keeps the field
    // count at five, and ReadField turns the escape back.
    if (c < 0x20 || c == 0x7F || c == '%') {
      AppendPercentEscape(out, c);
    } else {
      out += ch;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes AppendField. Each "%" must be followed by two hex digits, in either case, or the whole
// field fails; every other byte is copied as it is.
bool ReadField(std::string_view field, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // For example, "ab%4" fails, because the escape would need a byte past the end.
    if (i + 2 >= field.size()) return false;
    const int high = HexDigit(field[i + 1]);
    const int low = HexDigit(field[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

// A header value that would end its header line early is no validator.
bool FitsAHeader(std::string_view value) {
  // The length 3 is given so that the NUL byte is in the set; built from the literal alone, the
  // view would stop before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

template <class T>
bool ReadNumber(std::string_view text, T& value, int base) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ReadEntry(std::string_view line, std::string& url, TPageValidators& v) {
  std::vector<std::string_view> fields;
  // Splits at every tab, so n tabs give n+1 fields, empty ones included.
  for (std::size_t at = 0;;) {
    const std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  // The hash must be exactly 16 hex digits, as Save writes it. An entry with neither validator is
  // refused, matching Set, which never keeps one.
  return fields.size() == 5 && ReadField(fields[0], url) && !url.empty() && ReadNumber(fields[1], v.Size, 10) &&
         fields[2].size() == 16 && ReadNumber(fields[2], v.Hash, 16) && ReadField(fields[3], v.ETag) &&
         ReadField(fields[4], v.LastModified) && FitsAHeader(v.ETag) && FitsAHeader(v.LastModified) &&
         !(v.ETag.empty() && v.LastModified.empty());
}

}  // namespace

// Eight bytes at a time, each mixed in with a multiply and a shift, the
// length folded in, and the result finished as MurmurHash3's fmix64 does.
std::uint64_t PageHash(std::string_view bytes) {
  // Folding in the length keeps "a" and "a\0" apart, since the tail word is padded with zeros.
  std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ bytes.size();
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes.data() + at, 8);
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  if (at < bytes.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, bytes.data() + at, bytes.size() - at);
    h = (h ^ w) * 0xFF51AFD7ED558CCDULL;
    h ^= h >> 32;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

void TValidatorStore::Load(const std::string& path) {
  path_ = path;
  entries_.clear();
  std::error_code ec;
  // symlink_status counts a link as present even when its target is missing; an error counts as
  // absent.
  existed_ = std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
  std::string text;
  try {
    // Only EFOpenError means "no file" here; any other exception propagates.
    text = LoadFileBytes(path);
  } catch (const EFOpenError&) {
    return;
  }
  std::string_view rest = text;
  bool first = true;
  std::map<std::string, TPageValidators> read;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // A last line without its newline voids the whole file. entries_ is already cleared, so the
    // store stays empty.
    if (end == std::string_view::npos) return;  // cut short
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    // std::exchange is true only for the first line, which must equal the heading exactly.
    if (std::exchange(first, false)) {
      if (line != kHeading) return;
      continue;
    }
    std::string url;
    TPageValidators v;
    if (!ReadEntry(line, url, v)) return;
    // A URL listed twice keeps its later entry.
    read[url] = v;
  }
  if (!first) entries_ = std::move(read);
}

const TPageValidators* TValidatorStore::Find(const std::string& url) const {
  const auto it = entries_.find(url);
  return it == entries_.end() ? nullptr : &it->second;
}

void TValidatorStore::Set(const std::string& url, const TPageValidators& validators) {
  if (validators.ETag.empty() && validators.LastModified.empty()) {
    entries_.erase(url);
  } else {
    entries_[url] = validators;
  }
}

void TValidatorStore::Save() const {
  // Nothing is written without a path. An empty store whose file existed at Load still writes a
  // heading-only file, so old entries are dropped.
  if (path_.empty() || (entries_.empty() && !existed_)) return;
  std::string text(kHeading);
  text += '\n';
  char hash[17];
  for (const auto& [url, v] : entries_) {
    AppendField(text, url);
    text += '\t';
    text += std::to_string(v.Size);
    // The hash is zero-padded to 16 lowercase hex digits, the width ReadEntry demands; the 17th
    // byte holds the terminator.
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(v.Hash));
    text += '\t';
    text += hash;
    text += '\t';
    AppendField(text, v.ETag);
    text += '\t';
    AppendField(text, v.LastModified);
    text += '\n';
  }
  SaveFileBytes(path_, text);
}

}  // namespace numloto
