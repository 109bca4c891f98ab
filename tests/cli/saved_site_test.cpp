// The window's saved site as the command reads it without Qt: every value
// is checked against what a real QSettings makes of the same file, whether
// QSettings wrote it or a person did.
#include "cli/saved_site.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <filesystem>
#include <optional>
#include <string>

#include "acquire/site.h"
#include "support/temp_dir.h"

namespace numloto {
namespace {

using test::ReadFile;
using test::TTempDir;

// What the window's QSettings gives for "site" in the file: its text, and
// whether it is one string. Read from a copy: QSettings keeps what it wrote
// in memory and would not read the file at all.
std::optional<TIniValue> QtValue(const std::string& file) {
  // The copy sits beside the file, and overwrite_existing lets a later call replace a copy left by
  // an earlier one.
  const std::string copy = file + ".copy";
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  const QVariant value = QSettings(QString::fromStdString(copy), QSettings::NativeFormat).value("site");
  // An invalid QVariant means QSettings found no root "site" key, and this absence is compared
  // like any value.
  if (!value.isValid()) return std::nullopt;
  // QSettings can hand back a value as text or as bytes; both count as one string, and any other
  // type, such as a list, is marked as not a string.
  const bool isString = value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
  return TIniValue{value.toString().toStdString(), isString};
}

// Parses the raw file text with IniRootValue and compares it with Qt's reading. Presence must
// agree first, and the ASSERT stops the case if it does not. Then the string flag must agree. Text
// is compared only for strings, because for other types the text from toString is not what the
// command reads.
void ExpectSameAsQt(const std::string& file, const std::string& label) {
  const std::optional<TIniValue> qt = QtValue(file);
  const std::optional<TIniValue> ours = IniRootValue(ReadFile(file), "site");
  ASSERT_EQ(ours.has_value(), qt.has_value()) << label << "\n" << ReadFile(file);
  if (!qt) return;
  EXPECT_EQ(ours->IsString, qt->IsString) << label << "\n" << ReadFile(file);
  if (qt->IsString) {
    EXPECT_EQ(ours->Text, qt->Text) << label << "\n" << ReadFile(file);
  }
}

// Each value goes into its own file, written by QSettings itself, so the check covers exactly the
// escaping and quoting QSettings produces.
TEST(SavedSite, ReadsEveryValueAsQSettingsWroteIt) {
  TTempDir tmp;
  const std::vector<std::pair<std::string, QVariant>> values = {
      {"plain", QStringLiteral("http://results.example.jp")},
      {"blanks around", QStringLiteral("  http://blank.example  ")},
      {"comma, semicolon, equals", QStringLiteral("http://a.example/x,y;z=1")},
      {"quote and backslash", QStringLiteral("http://a.example/\"q\"\\b")},
      {"tab, line breaks, bell", QStringLiteral("a\tb\nc\rd\ae")},
      {"control byte before hex digits", QStringLiteral("x\x01"
                                                        "fab")},
      {"non-ASCII and beyond the BMP", QString::fromUtf8("http://例え.jp/é😀")},
      {"leading @", QStringLiteral("@http://at.example")},
      {"NUL inside", QString::fromUtf8("http://n\0ul.example", 19)},
      {"looks typed", QStringLiteral("@Variant(x)")},
      {"empty", QString()},
      {"bytes", QByteArray("http://bytes.example")},
      {"a URL object", QUrl("http://url.example/")},
      {"a list", QStringList{"http://a.example", "http://b.example"}},
      {"a number", 42},
  };
  // n numbers the files, so every value starts from a fresh file, with nothing left from the one
  // before.
  int n = 0;
  for (const auto& [label, value] : values) {
    const std::string file = tmp.Path() + std::to_string(n++) + ".conf";
    {
      // The inner scope ends before the read, so this QSettings is destroyed and has written its
      // file by then.
      QSettings settings(QString::fromStdString(file), QSettings::NativeFormat);
      settings.setValue("other", "x");
      settings.setValue("site", value);
      // A key of the same name inside a group must not be taken for the root "site", and neither
      // must the unrelated "other".
      settings.setValue("group/site", "not this one");
    }
    ExpectSameAsQt(file, label);
  }
}

// Files a person might type: comments, missing, lower-case or escaped sections, old and octal
// escapes, continued and quoted lines, repeated keys, CR LF, a BOM and bad UTF-8. Whatever
// QSettings makes of each is the expected answer.
TEST(SavedSite, ReadsFilesWrittenByHandAsQSettingsReadsThem) {
  TTempDir tmp;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"blanks and a comment", "[General]\n  site  =  http://a.example  ; the site\n"},
      {"no section", "site=http://a.example\n[other]\nsite=http://b.example\n"},
      {"section in lower case", "[general]\nsite=http://a.example\n"},
      {"a group named General", "[%General]\nsite=http://a.example\n"},
      {"only another group", "[net]\nsite=http://a.example\n"},
      {"escaped key", "[General]\n%73ite=http://a.example\n"},
      {"byte order mark", "\xEF\xBB\xBF[General]\nsite=http://a.example\n"},
      {"escapes of old versions", "[General]\nsite=http://\\x4f8b\\x3048.jp/\\xd83d\\xde00\n"},
      {"octal escapes", "[General]\nsite=\\150ttp://a.example\n"},
      {"continued line", "[General]\nsite=http://a.\\\n  example\n"},
      {"line break inside quotes", "[General]\nsite=\"http://a\nexample\"\n"},
      {"quoted part then more", "[General]\nsite=\"http://a.example\"  /path  \n"},
      {"twice: the last counts", "[General]\nsite=http://a.example\nsite=http://b.example\n"},
      {"two General sections", "[General]\nsite=http://a.example\n[x]\ny=1\n[General]\nsite=http://b.example\n"},
      {"unquoted comma: a list", "[General]\nsite=http://a.example,http://b.example\n"},
      {"a lone backslash at the end", "[General]\nsite=http://a.example\\"},
      {"CR LF lines", "[General]\r\nsite=http://a.example \r\nx=1\r\n"},
      {"no equals sign", "[General]\nsite\n"},
      {"empty value", "[General]\nsite=\n"},
      {"invalid UTF-8", "[General]\nsite=http://a.example/\xff\xfe\n"},
  };
  int n = 0;
  for (const auto& [label, text] : files)
    ExpectSameAsQt(tmp.Write("hand" + std::to_string(n++) + ".conf", text), label);
}

TEST(SavedSite, TheApplicationFileComesBeforeTheOrganizationsThenTheSystems) {
  TTempDir tmp;
  const std::vector<std::string> files = SettingsFiles(tmp.Path() + "config", tmp.Path() + "etc");
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], tmp.Path() + "config/numloto/numloto.conf");
  // Nothing has been written yet, so none of the four files exists and no value is found.
  EXPECT_FALSE(ReadSavedSite(files).Value);

  tmp.Write("etc/numloto.conf", "[General]\nsite=http://system.example\n");
  tmp.Write("config/numloto.conf", "[General]\nsite=http://organization.example\n");
  // The application's own file exists but holds no "site", so the search falls through to the
  // organization file. That file wins over the system file, and File names where the value came
  // from.
  tmp.Write("config/numloto/numloto.conf", "[General]\ngeometry=1\n");
  const TSavedSite saved = ReadSavedSite(files);
  ASSERT_TRUE(saved.Value);
  EXPECT_EQ(saved.Value->Text, "http://organization.example");
  EXPECT_EQ(saved.File, tmp.Path() + "config/numloto.conf");

  // ConfigHome keeps its first argument only when it is an absolute path. An empty or relative one
  // falls back to the home directory plus "/.config".
  EXPECT_EQ(ConfigHome("/x/config", "/home/u"), "/x/config");
  EXPECT_EQ(ConfigHome("", "/home/u"), "/home/u/.config");
  EXPECT_EQ(ConfigHome("relative", "/home/u"), "/home/u/.config");
}

TEST(SavedSite, OptionThenSavedThenBuildsSite) {
  const TSavedSite none;
  const TSavedSite good{"/c/numloto.conf", TIniValue{"https://saved.example:8443/", true}};
  const TSavedSite bad{"/c/numloto.conf", TIniValue{"ftp://saved.example", true}};
  const TSavedSite list{"/c/numloto.conf", TIniValue{"http://a.example, http://b.example", false}};
  const TSavedSite empty{"/c/numloto.conf", TIniValue{"", true}};
  struct TCase {
    std::optional<std::string> option;
    // A reference is enough, because the saved values above outlive the cases array.
    const TSavedSite& saved;
    std::string root;
    bool warned;
  };
  const TCase cases[] = {
      {"http://option.example/", bad, "http://option.example", false},
      {std::nullopt, good, "https://saved.example:8443", false},
      {std::nullopt, none, "http://build.example", false},
      {std::nullopt, empty, "http://build.example", false},
      {std::nullopt, bad, "http://build.example", true},
      {std::nullopt, list, "http://build.example", true},
  };
  for (const TCase& c : cases) {
    std::string warning;
    EXPECT_EQ(ResolveSite(c.option, c.saved, "http://build.example", warning), c.root) << c.root;
    EXPECT_EQ(!warning.empty(), c.warned) << warning;
    if (c.warned) {
      EXPECT_NE(warning.find(c.saved.File), std::string::npos) << warning;
    }
  }
}

// Accepts http or https with a host, in any case, with an IP literal, a port or a non-ASCII host.
// Rejects the rest, including a port over 65535 such as 99999, spaces, user info, a query, a
// fragment and an unclosed bracket.
TEST(SiteUrl, HttpOrHttpsWithAHost) {
  for (const char* url : {"http://a", "https://results.example.jp", "HTTP://A.EXAMPLE/path/", "http://127.0.0.1:8080",
                          "http://[::1]:80/x", "http://例え.jp"}) {
    EXPECT_TRUE(IsSiteUrl(url)) << url;
  }
  for (const char* url :
       {"", "results.example", "ftp://a.example", "http://", "http:///path", "http://:80", "http://a.example:port",
        "http://a.example:99999", "http://a b.example", "http://a.example/x y", "http:/a.example", "file:///etc/passwd",
        "http://[::1", "https://user@", "https://user@host.example", "http://a.example/?page=1",
        "http://a.example/#top"}) {
    EXPECT_FALSE(IsSiteUrl(url)) << url;
  }
}

}  // namespace
}  // namespace numloto
