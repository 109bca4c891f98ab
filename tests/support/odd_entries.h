#pragma once
// Folder entries that are no regular file, for the loads that must refuse
// them at once instead of waiting or reading forever.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace numloto::test {

enum class TOddKind {
  Fifo,          // nobody ever writes to it
  Socket,        // a bound unix socket
  Device,        // a link to /dev/null
  FolderLink,    // a link to a folder beside it
  DanglingLink,  // a link to nothing
};

const char* OddKindName(TOddKind kind);

// Creates `path` (its folder must exist) as an entry of that kind; throws
// std::runtime_error when the system refuses.
void MakeOddEntry(const std::string& path, TOddKind kind);

// Watches a FIFO while a test reads a folder holding it: should the read
// still run after `patience`, the FIFO is opened for writing and closed
// again, which releases a reader blocked in its open, so a faulty load
// fails the test instead of hanging it.
class TFifoRelease {
 public:
  explicit TFifoRelease(std::string fifo, std::chrono::seconds patience = std::chrono::seconds(10));
  ~TFifoRelease();
  TFifoRelease(const TFifoRelease&) = delete;
  TFifoRelease& operator=(const TFifoRelease&) = delete;

  // Ends the watch; true when the reader had to be released.
  bool Stop();

 private:
  std::string fifo_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool released_ = false;
  std::thread thread_;
};

}  // namespace numloto::test
