// The user's settings file on real folders: what it keeps, what it refuses
// to read and why, the site carried over from the older INI file, and
// writers in several processes at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "settings/site_url.h"
#include "settings/user_settings.h"
#include "support/temp_dir.h"
#include "support/user_permissions.h"

namespace numloto {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::ReadFile;
using test::TTempDir;

void WriteBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(SiteUrl, HttpOrHttpsWithAHostAndNothingAfterItsPath) {
  for (const char* url : {"http://a", "https://results.example.jp", "HTTP://A.EXAMPLE/path/", "http://127.0.0.1:8080",
                          "http://[::1]:80/x", "http://例え.jp"}) {
    EXPECT_TRUE(IsSiteUrl(url)) << url;
  }
  for (const char* url :
       {"", "results.example", "ftp://a.example", "http://", "http:///path", "http://:80", "http://a.example:port",
        "http://a.example:99999", "http://a b.example", "http://a.example/x y", "http:/a.example", "file:///etc/passwd",
        "http://[::1", "https://user@", "https://user@host.example", "http://a.example/?page=1",
        "http://a.example/#top", "http://a.example/\xB9", "http://\xE4\xBE.jp"}) {
    EXPECT_FALSE(IsSiteUrl(url)) << url;
  }
  EXPECT_EQ(SiteRoot("https://www.example.jp/lottery//"), "https://www.example.jp/lottery");
}

TEST(Settings, TheFileIsInTheUsersConfigurationFolder) {
  EXPECT_EQ(SettingsFilePath("/x/config", "/home/u"), "/x/config/numloto/settings.json");
  EXPECT_EQ(SettingsFilePath("/x/config/", "/home/u"), "/x/config/numloto/settings.json");
  EXPECT_EQ(SettingsFilePath("", "/home/u"), "/home/u/.config/numloto/settings.json");
  EXPECT_EQ(SettingsFilePath("relative", "/home/u"), "/home/u/.config/numloto/settings.json");
}

class SettingsFile : public ::testing::Test {
 protected:
  TTempDir dir_;
  const std::string path_ = dir_.Path() + "numloto/settings.json";
};

// What the file holds comes back; what this version does not know stays
// as it was through a write; a change that fails writes nothing.
TEST_F(SettingsFile, RoundTripKeepsWhatItDoesNotInterpret) {
  EXPECT_EQ(LoadSettings(path_).Site(), "");
  EXPECT_EQ(LoadSettings(path_).Tickets(), json::array());
  EXPECT_FALSE(fs::exists(dir_.Path() + "numloto")) << "a read made the folder";

  const json others = {{"timer", {{"evenings", json::array({"mon", "thu"})}, {"notify", true}}},
                       {"later", json::array({1, "two", nullptr})}};
  json stored = others;
  stored["site"] = "https://saved.example/lottery/";
  stored["tickets"] = json::array({{{"kind", "loto6"}, {"numbers", {1, 2, 3, 4, 5, 6}}}});
  dir_.Write("numloto/settings.json", stored.dump());

  const TSettings read = LoadSettings(path_);
  EXPECT_EQ(read.Site(), "https://saved.example/lottery");
  EXPECT_EQ(read.Tickets(), stored["tickets"]);
  EXPECT_EQ(read.Value("timer"), others["timer"]);
  EXPECT_EQ(read.Path(), path_);

  const json tickets = json::array({{{"kind", "numbers3"}, {"digits", "123"}}, {{"kind", "miniloto"}}});
  UpdateSettings(path_, [&](TSettings& settings) {
    settings.SetSite("http://127.0.0.1:8765/");
    settings.SetTickets(tickets);
    settings.SetValue("added", 7);
  });
  json expected = others;
  expected["site"] = "http://127.0.0.1:8765";
  expected["tickets"] = tickets;
  expected["added"] = 7;
  EXPECT_EQ(json::parse(ReadFile(path_)), expected);
  const TSettings again = LoadSettings(path_);
  EXPECT_EQ(again.Site(), "http://127.0.0.1:8765");
  EXPECT_EQ(again.Tickets(), tickets);

  const std::string before = ReadFile(path_);
  EXPECT_THROW(UpdateSettings(path_,
                              [](TSettings& settings) {
                                settings.SetSite("");
                                settings.SetTickets(json::object());  // no array: refused
                              }),
               std::invalid_argument);
  EXPECT_EQ(ReadFile(path_), before);

  UpdateSettings(path_, [](TSettings& settings) {
    settings.SetSite("");
    settings.SetValue("added", nullptr);
  });
  EXPECT_EQ(LoadSettings(path_).Site(), "");
  expected.erase("site");
  expected.erase("added");
  EXPECT_EQ(json::parse(ReadFile(path_)), expected);
  EXPECT_EQ(std::set<std::string>({"settings.json"}), [&] {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.Path() + "numloto")) names.insert(e.path().filename());
    return names;
  }()) << "the write left something beside the file";
}

// A file that cannot be read stops both the read and the write, named with
// the reason, and is never replaced; the read never waits on a FIFO.
TEST_F(SettingsFile, AFileThatCannotBeReadIsNamedWithTheReason) {
  struct TCase {
    const char* name;
    std::function<void(const std::string&)> make;
    std::string reason;
  };
  const auto write = [](const std::string& bytes) {
    return [bytes](const std::string& path) { WriteBytes(path, bytes); };
  };
  const std::vector<TCase> cases = {
      {"damaged", write("{\"site\": \"http://a.example\",\n"), "JSONとして読めません: parse error at line 2"},
      {"empty", write(""), "JSONとして読めません: parse error at line 1, column 1"},
      {"not UTF-8", write("{\"site\": \"http://a.example/\xff\"}"), "JSONとして読めません: "},
      {"an array", write("[\"http://a.example\"]"), "JSONのオブジェクトではありません"},
      {"a folder", [](const std::string& path) { fs::create_directory(path); }, "Is a directory"},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       "通常のファイルではありません"},
      {"no permission",
       [&](const std::string& path) {
         write("{}")(path);
         fs::permissions(path, fs::perms::none);
       },
       "Permission denied"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.Path() + "numloto");
    fs::create_directory(dir_.Path() + "numloto");
    c.make(path_);
    const test::TUserPermissions user;
    if (c.reason == "Permission denied" && !test::TUserPermissions::Unreadable(path_)) {
      ADD_FAILURE() << "the file can still be read";
      continue;
    }
    for (const bool update : {false, true}) {
      try {
        if (update) {
          UpdateSettings(path_, [](TSettings& settings) { settings.SetSite("http://b.example"); });
        } else {
          LoadSettings(path_);
        }
        ADD_FAILURE() << (update ? "written" : "read");
      } catch (const ESettingsError& e) {
        EXPECT_EQ(std::string(e.what()), "設定ファイル " + path_ + " を読めません");
        EXPECT_EQ(e.Detail().rfind(c.reason, 0), 0u) << e.Detail();
      }
    }
    if (fs::is_regular_file(path_) && c.reason != "Permission denied") {
      EXPECT_EQ(ReadFile(path_).find("b.example"), std::string::npos) << "replaced";
    }
  }
}

// Entries this library reads are checked when read; a bad one can still be
// replaced by a good one.
TEST_F(SettingsFile, AnEntryOfTheWrongShapeIsNamedWhenRead) {
  struct TCase {
    json stored;
    std::string reason;
  };
  for (const TCase& c : {TCase{{{"site", 8765}}, "\"site\": 文字列ではありません"},
                         TCase{{{"site", "ftp://a.example"}}, "\"site\": URLが正しくありません: ftp://a.example"},
                         TCase{{{"site", "http://user:pw@a.example"}}, "\"site\": URLが正しくありません"}}) {
    dir_.Write("numloto/settings.json", c.stored.dump());
    const TSettings settings = LoadSettings(path_);
    try {
      settings.Site();
      ADD_FAILURE() << c.stored;
    } catch (const ESettingsError& e) {
      EXPECT_EQ(std::string(e.what()), "設定ファイル " + path_ + " を読めません");
      EXPECT_EQ(e.Detail().rfind(c.reason, 0), 0u) << e.Detail();
    }
    UpdateSettings(path_, [](TSettings& s) { s.SetSite("http://good.example"); });
    EXPECT_EQ(LoadSettings(path_).Site(), "http://good.example");
  }
  dir_.Write("numloto/settings.json", R"({"tickets": {"kind": "loto6"}})");
  EXPECT_THROW(LoadSettings(path_).Tickets(), ESettingsError);
  EXPECT_THROW(TSettings().SetSite("results.example"), std::invalid_argument);
}

TEST(CarriedOverSite, OnlyAPlainSiteLineOfTheGeneralSection) {
  struct TCase {
    const char* ini;
    const char* site;
  };
  const TCase cases[] = {
      {"[General]\nsite=http://127.0.0.1:8765\n\n[window]\ngeometry=@ByteArray(\\x1\\x2)\n", "http://127.0.0.1:8765"},
      {"site=https://a.example/lottery/\n", "https://a.example/lottery"},
      {"[General]\r\nsite=http://a.example\r\n", "http://a.example"},
      {"[General]\nsite=http://a.example\nsite=http://b.example\n", "http://b.example"},
      {"[General]\nsite=http://例え.jp/x\n", "http://例え.jp/x"},
      {"[window]\nsite=http://a.example\n", ""},
      {"[General]\nsite = http://a.example\n", ""},
      // Quoted or escaped by Qt: not plain.
      {"[General]\nsite=\"http://a.example/a,b\"\n", ""},
      {"[General]\nsite=\"http://a.example/a=b\"\n", ""},
      {"[General]\nsite=http://a.example/a\\\\b\n", ""},
      {"[General]\nsite=ftp://a.example\n", ""},
      {"[General]\nsite=@Invalid()\n", ""},
      {"", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(CarriedOverSite(c.ini), c.site) << c.ini;
}

// The older version's site stands in while settings.json is missing, and is
// written into it at once; from then on only settings.json counts.
TEST_F(SettingsFile, TheOlderSiteIsCarriedOverOnce) {
  const std::string ini = dir_.Write("numloto/numloto.conf", "[General]\nsite=http://old.example/\n");
  EXPECT_EQ(LoadSettings(path_).Site(), "http://old.example");
  EXPECT_EQ(json::parse(ReadFile(path_)), json({{"site", "http://old.example"}}));

  dir_.Write("numloto/numloto.conf", "[General]\nsite=http://older.example\n");
  EXPECT_EQ(LoadSettings(path_).Site(), "http://old.example");
  UpdateSettings(path_, [](TSettings& settings) { settings.SetSite(""); });
  EXPECT_EQ(LoadSettings(path_).Site(), "");

  // The first write of anything carries it over too.
  fs::remove(path_);
  UpdateSettings(path_, [](TSettings& settings) { settings.SetTickets(json::array({1})); });
  EXPECT_EQ(json::parse(ReadFile(path_)), json({{"site", "http://older.example"}, {"tickets", {1}}}));
  EXPECT_EQ(ReadFile(ini), "[General]\nsite=http://older.example\n") << "the older file is left alone";
}

// An older file written in another encoding than UTF-8 carries nothing over
// (a site of such bytes could be neither shown nor stored), and the start
// goes on.
TEST_F(SettingsFile, AnOlderSiteThatIsNoUtf8IsNotCarriedOver) {
  dir_.Write("numloto/numloto.conf", "[General]\nsite=https://[::1]:8443/\xB9\n");
  EXPECT_EQ(LoadSettings(path_).Site(), "");
  EXPECT_FALSE(fs::exists(path_));
}

// Writers in several processes, as the window and the command are, each
// adding its own tickets while a reader reads on: every ticket arrives, and
// the reader never meets a file half written.
TEST_F(SettingsFile, WritersAtOnceLoseNothingAndReadersSeeWholeFiles) {
  constexpr std::size_t kWriters = 4;
  constexpr std::size_t kTickets = 25;
  UpdateSettings(path_, [](TSettings& settings) {
    settings.SetSite("http://a.example");
    settings.SetValue("unknown", {{"kept", true}});
  });
  std::vector<pid_t> writers;
  for (std::size_t w = 0; w < kWriters; ++w) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        for (std::size_t n = 0; n < kTickets; ++n) {
          UpdateSettings(path_, [&](TSettings& settings) {
            json tickets = settings.Tickets();
            tickets.push_back({{"writer", w}, {"n", n}});
            settings.SetTickets(std::move(tickets));
          });
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    writers.push_back(pid);
  }
  int reads = 0;
  int badReads = 0;
  std::vector<int> statuses(writers.size(), -1);
  for (std::size_t running = writers.size(); running > 0;) {
    try {
      const TSettings settings = LoadSettings(path_);
      if (settings.Site() != "http://a.example") ++badReads;
      ++reads;
    } catch (const std::exception& e) {
      if (badReads++ == 0) ADD_FAILURE() << e.what();
    }
    running = 0;
    for (std::size_t k = 0; k < writers.size(); ++k) {
      if (statuses[k] == -1 && ::waitpid(writers[k], &statuses[k], WNOHANG) == 0) statuses[k] = -1;
      if (statuses[k] == -1) ++running;
    }
  }
  for (const int status : statuses) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(badReads, 0);
  EXPECT_GT(reads, 0);

  const TSettings settings = LoadSettings(path_);
  std::set<std::pair<int, int>> seen;
  for (const json& ticket : settings.Tickets()) seen.emplace(ticket["writer"].get<int>(), ticket["n"].get<int>());
  EXPECT_EQ(settings.Tickets().size(), kWriters * kTickets);
  EXPECT_EQ(seen.size(), kWriters * kTickets);
  EXPECT_EQ(settings.Value("unknown"), json({{"kept", true}}));
}

}  // namespace
}  // namespace numloto
