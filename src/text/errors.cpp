#include "text/errors.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "text/format.h"

namespace numloto {

std::string SystemErrorText(int err) {
  if (err == 0) return {};
  char buffer[256];
  // The GNU form: returns the text, which may or may not be in `buffer`.
  return strerror_r(err, buffer, sizeof buffer);
}

std::string ErrorMessage(const std::exception& e) {
  // The user is told what happened, not the library's name for it.
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "メモリが不足しています";
  return e.what();
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // A sentence that already ends in a full stop or a question or exclamation
  // mark gets none of its own ("。." would be a mistake of ours).
  static constexpr std::string_view kEnds[] = {"。", "．", "？", "！", "?"};
  const bool ended =
      std::any_of(std::begin(kEnds), std::end(kEnds), [&](std::string_view end) { return text.ends_with(end); });
  if (!text.empty() && !ended && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

void RaiseCreateError(const std::string& path, int err) {
  throw EFCreateError(Format("ファイル %s を作成できません", path), SystemErrorText(err));
}

void RaiseOpenError(const std::string& path, int err) {
  throw EFOpenError(Format("ファイル %s は開けません", path), SystemErrorText(err));
}

}  // namespace numloto
