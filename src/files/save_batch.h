#pragma once
// Saves that reach the disk together, one wait for a whole run.
//
// Every save writes its file under a short made-up name into the hidden
// folder ".partial" inside the target's folder (created when missing, and
// removed once empty) and later renames it over the target, after the file
// is on the disk. While a TSaveBatch lives on a thread, the saves of that
// thread stay in ".partial" until Commit, which makes them all durable with
// one flush of the file system, renames each over its target in the order
// saved (of two saves of one target the later wins) and syncs each target
// folder once. Without a batch, a save does all of this for its one file
// before it returns.
//
// After a crash at any instant, every target holds its old content or its
// new one. What a crash leaves in ".partial" is removed by the first save
// into that folder made while no other save or batch is using it; the
// preparation and analysis walks never enter a sub-folder.
#include <memory>
#include <string>
#include <string_view>

namespace numloto {

class TSaveRound;

class TSaveBatch {
 public:
  // Becomes the batch of this thread. Made while another batch lives on
  // the thread, it joins that one: its Commit does nothing, and the outer
  // batch puts the files in place.
  TSaveBatch();
  // Commits what is still pending. Never throws: a file that cannot be put
  // in place then keeps its old content, and nothing is left in ".partial".
  ~TSaveBatch();
  TSaveBatch(const TSaveBatch&) = delete;
  TSaveBatch& operator=(const TSaveBatch&) = delete;

  // Puts every file saved so far in place, durable; saves after it start
  // afresh. Throws EFCreateError with the path of the first file that could
  // not be put in place (it keeps its old content) after doing all others.
  void Commit();

 private:
  std::unique_ptr<TSaveRound> round_;  // null when joined to an outer batch
};

// Writes the file into the hidden folder ".partial" of its folder and renames
// it over the target once it is on the disk, so the old file or the new one
// is there whatever happens, never half of one (inside a TSaveBatch the
// rename waits for the batch's commit). Throws EFCreateError with the path
// when the file cannot be written or a folder stands where it should go;
// nothing is then left behind.
void SaveFileBytes(const std::string& path, std::string_view bytes);

}  // namespace numloto
