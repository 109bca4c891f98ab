#include "acquire/page_fetch.h"

namespace numloto {

void TPageBuffer::Write(const char* bytes, std::size_t n) {
  if (position_ > data_.size()) data_.resize(position_);
  std::size_t overlap = std::min(n, data_.size() - position_);
  data_.replace(position_, overlap, bytes, overlap);
  data_.append(bytes + overlap, n - overlap);
  position_ += n;
}

}  // namespace numloto
