#pragma once
// What a site said of the pages saved in the download folder (their ETag
// and Last-Modified), kept in one file beside the working folders, so that
// the next run can ask "has it changed?" instead of fetching every page in
// full. Each entry also holds the size and hash of the page as it was
// saved: the question is only asked while the saved copy is still that.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace numloto {

// A hash of page bytes that tells a copy changed by hand from the one
// saved; not for telling bytes made to collide apart.
std::uint64_t PageHash(std::string_view bytes);

struct TPageValidators {
  std::string ETag;          // as sent, empty when none
  std::string LastModified;  // as sent, empty when none
  std::uint64_t Size = 0;    // of the page saved
  std::uint64_t Hash = 0;    // PageHash of the page saved
  bool operator==(const TPageValidators&) const = default;
};

class TValidatorStore {
 public:
  // Reads the file at `path` (UTF-8). A file that is missing, unreadable,
  // damaged or written by another version holds nothing, and Save then
  // writes it afresh.
  void Load(const std::string& path);

  // The entry of the URL (as the run fetches it), or null.
  const TPageValidators* Find(const std::string& url) const;
  // Keeps the validators of a page just saved; a page with neither ETag
  // nor Last-Modified has no entry.
  void Set(const std::string& url, const TPageValidators& validators);

  // Writes the file whole with SaveFileBytes (so inside a TSaveBatch it is
  // put in place with the run's pages), unless there is nothing to keep and
  // no file. Throws EFCreateError as SaveFileBytes does.
  void Save() const;

 private:
  std::string path_;
  bool existed_ = false;
  std::map<std::string, TPageValidators> entries_;
};

}  // namespace numloto
