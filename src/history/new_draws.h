#pragma once
// What a run brought: the draws the result folder holds now and did not
// hold before.
#include <array>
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

}  // namespace numloto
