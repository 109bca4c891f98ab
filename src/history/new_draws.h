#pragma once
// What a run brought: the draws the result folder holds now and did not
// hold before.
#include <array>
#include <string>
#include <vector>

#include "history/draw_history.h"

namespace numloto {

struct TNewDraws {
  std::array<std::vector<TDraw>, kDrawKinds> Kinds;  // each ascending by number

  bool Any() const;
  const std::vector<TDraw>& operator[](TDrawKind kind) const { return Kinds[kind]; }
};

// The draws of `after` whose number `before` does not hold, per kind. A
// draw held before whose rows changed is no new draw.
TNewDraws NewDraws(const TDrawHistory& before, const TDrawHistory& after);

// What a run brought, one line per game that has new draws, in the order of
// the kinds: "新しい抽せん: LOTO6 1件 (第213回 2006/03/02)"; several draws of
// one game name the first and the last: "新しい抽せん: NUMBERS3 3件
// (第1391回 2003/10/31 ～ 第1393回 2003/11/02)". With none at all, the one
// line "新しい抽せん: なし".
std::vector<std::string> NewDrawsLines(const TNewDraws& news);

// The same on one line, games apart by "、": "新しい抽せん: NUMBERS3 1件
// (…)、LOTO6 1件 (…)", or "新しい抽せん: なし".
std::string NewDrawsText(const TNewDraws& news);

}  // namespace numloto
