#pragma once
// The command's own words and the locale it runs in.
//
// What the command says about its own use (its help, its usage errors)
// follows the user's language as the window's toolkit does: Japanese when
// the locale's language is Japanese (LC_ALL, else LC_MESSAGES, else LANG,
// the first one set, begins with "ja"), English otherwise. What the runs say
// (their log lines, their errors) is Japanese whatever the locale.
#include <optional>
#include <string>
#include <string_view>

namespace CLI {
class App;
class ParseError;
}  // namespace CLI

namespace numloto {

// Takes the user's locale from the environment, as the window does (it
// calls setlocale): the character type, which libcurl's international host
// names need, and the system's messages. A character type that is no UTF-8
// becomes C.UTF-8 (as Qt does), since every text of the program is UTF-8;
// numbers keep the C form, so that what the command prints for scripts
// never changes with the locale.
void UseUsersLocale();

// True when the command speaks Japanese (see above). Read from the
// environment each time.
bool JapaneseUser();

// `ja` for a Japanese user, `en` for any other.
std::string Say(std::string_view ja, std::string_view en);

// Puts the help's own words (its headings, the help flag) in the user's
// language; called once every command and option of `app` is made, their
// texts given in it where they are made.
void SpeakTheUsersLanguage(CLI::App& app);

// "<what>: <choices> を指定してください", or "<what>: give <choices>", with
// the value given when it is none of them ("<what>: <given> ではなく
// <choices> を指定してください", "<what>: give <choices>, not <given>").
std::string ChoiceProblem(const std::string& what, const std::string& jaChoices, const std::string& enChoices,
                          const std::optional<std::string>& given);

// An error of the parser's own in the user's words: "<option>: 値を一つ指定
// してください" for an option without its value or given twice; anything
// else as the parser says it, after "コマンドラインが正しくありません: ".
std::string ParseErrorText(const CLI::ParseError& e);

// Writes a usage error on stderr, then the way to the help; returns the
// exit status of a usage error.
int UsageError(const std::string& problem);

}  // namespace numloto
