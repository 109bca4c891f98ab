#pragma once
// Saves that reach the disk together, waiting for their own files only.
//
// Every save writes its file under a short made-up name (".~" and 16 hex
// digits) into the hidden folder ".partial" inside the target's folder and
// later renames it over the target, after the file is on the disk. A
// ".partial" that saves make holds the empty file ".~mark" and is removed
// once nothing else is in it; one they did not make (the user's own) is
// used as it is and never removed, and nothing in it but files of those
// made-up names is ever touched. While a TSaveBatch lives on a thread, the saves of that
// thread stay in ".partial" until Commit, which syncs the data of each
// (fdatasync, a few files side by side), renames each over its target in the
// order saved (of two saves of one target the later wins) and syncs each
// target folder once. Without a batch, a save does all of this for its one
// file before it returns. A save whose bytes equal those of the regular file
// already at the target leaves that file alone: nothing is written, renamed
// or waited for, and the save counts as done.
//
// Why this is durable on ext4 (with or without a journal), XFS and btrfs:
// each gives what the sequence relies on, that fdatasync returns once the
// file's data and what reads it back (size, blocks) are on the disk with
// the disk's cache flushed, that a rename replaces a name atomically, and
// that fsync of a folder makes its names durable. No file is renamed before
// its own sync has returned, so no name on the disk leads to data that is
// not. Syncs in flight together share their journal commits and flushes
// (jbd2, XFS's log force, btrfs's log tree), and none of them waits for
// what other programs left unwritten, as a flush of the whole file system
// (syncfs) would.
//
// After a crash at any instant, every target holds its old content or its
// new one. What a crash leaves in ".partial" (files of the made-up names) is
// removed by the first save into that folder made while no other save or
// batch is using it, even one that writes nothing, and the folder with it
// when it is marked; the preparation and analysis walks never enter a
// sub-folder.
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
// rename waits for the batch's commit). A file already holding exactly
// `bytes` is left as it is. A missing folder is made, with its missing
// parents. Throws EFCreateError with the path when the file cannot be
// written or a folder stands where it should go, its detail the reason of
// the first call that failed ("Is a directory" for a folder in the way);
// nothing is then left behind.
void SaveFileBytes(const std::string& path, std::string_view bytes);

// SaveFileBytes, with the file in place before it returns even while a
// TSaveBatch lives on the thread: for a file that others read at once.
void SaveFileBytesAtOnce(const std::string& path, std::string_view bytes);

}  // namespace numloto
