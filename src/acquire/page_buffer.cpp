#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "acquire/page_fetch.h"

namespace numloto {
namespace {

constexpr std::size_t kSmallPage = 4096;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kFirstCapacity = std::size_t{64} * 1024;

std::size_t RoundUp(std::size_t n, std::size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

TPageBuffer::~TPageBuffer() { Clear(); }

void TPageBuffer::Clear() {
  if (data_) ::munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = position_ = 0;
}

// Fresh anonymous memory reads as zeros, and bytes past size_ are never
// written, so the buffer needs no clearing of its own.
void TPageBuffer::Grow(std::size_t needed) {
  if (needed > (std::size_t{1} << 62)) throw std::bad_alloc();
  std::size_t capacity = std::max({needed, capacity_ * 2, kFirstCapacity});
  capacity = RoundUp(capacity, capacity >= kHugePage ? kHugePage : kSmallPage);
  void* p = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                  : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  // One fault per 2 MiB instead of per 4 KiB; refused, it changes nothing.
  if (capacity >= kHugePage) ::madvise(p, capacity, MADV_HUGEPAGE);
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
}

void TPageBuffer::Write(const char* bytes, std::size_t n) {
  if (n == 0) return;
  if (position_ > SIZE_MAX - n) throw std::bad_alloc();
  const std::size_t end = position_ + n;
  if (end > capacity_) Grow(end);
  std::memcpy(data_ + position_, bytes, n);
  size_ = std::max(size_, end);
  position_ = end;
}

void TPageBuffer::Reserve(std::size_t n) noexcept {
  try {
    if (position_ <= SIZE_MAX - n && position_ + n > capacity_) Grow(position_ + n);
  } catch (...) {
    // Only a hint: the writes grow the buffer anyway, and report a real lack.
  }
}

}  // namespace numloto
