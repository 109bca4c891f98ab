#include "history/new_draws.h"

#include <algorithm>

namespace numloto {

bool TNewDraws::Any() const {
  return std::any_of(Kinds.begin(), Kinds.end(), [](const std::vector<TDraw>& draws) { return !draws.empty(); });
}

TNewDraws NewDraws(const TDrawHistory& before, const TDrawHistory& after) {
  TNewDraws news;
  for (TDrawKind kind : AllDrawKinds) {
    const std::vector<TDraw>& old = before[kind].Draws;
    const auto byNumber = [](const TDraw& a, const TDraw& b) { return a.Number < b.Number; };
    // Both lists ascend by number, each number once.
    std::set_difference(after[kind].Draws.begin(), after[kind].Draws.end(), old.begin(), old.end(),
                        std::back_inserter(news.Kinds[kind]), byNumber);
  }
  return news;
}

}  // namespace numloto
