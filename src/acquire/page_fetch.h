#pragma once
// One page over HTTP(S) into memory, with progress events.
#include <string>

#include "shell/progress.h"

namespace numloto {

// A growable byte buffer with a position (the page being fetched).
class TPageBuffer {
 public:
  void Clear() {
    data_.clear();
    position_ = 0;
  }
  std::size_t Size() const { return data_.size(); }
  std::size_t Position() const { return position_; }
  void SetPosition(std::size_t p) { position_ = p; }
  // Writes at the position (overwriting, then extending) and moves past.
  void Write(const char* bytes, std::size_t n);
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
  std::size_t position_ = 0;
};

}  // namespace numloto
