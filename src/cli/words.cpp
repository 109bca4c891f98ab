#include "cli/words.h"

#include <langinfo.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "cli/cli.h"
#include "cli/console.h"

namespace numloto {

void UseUsersLocale() {
  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
}

bool JapaneseUser() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

std::string Say(std::string_view ja, std::string_view en) { return std::string(JapaneseUser() ? ja : en); }

// The help's own words in the user's language, once every command and
// option is made (their texts are given in it where they are made).
void SpeakTheUsersLanguage(CLI::App& app) {
  const bool ja = JapaneseUser();
  const auto formatter = app.get_formatter();
  formatter->label("Usage", ja ? "使い方" : "Usage");
  formatter->label("OPTIONS", ja ? "オプション" : "OPTIONS");
  formatter->label("SUBCOMMAND", ja ? "コマンド" : "COMMAND");
  formatter->label("SUBCOMMANDS", ja ? "コマンド" : "COMMANDS");
  formatter->label("Positionals", ja ? "引数" : "Arguments");
  formatter->label("REQUIRED", ja ? "必須" : "REQUIRED");
  const std::string options = ja ? "オプション" : "Options";
  const std::string help = ja ? "このヘルプを表示して終了します" : "Print this help message and exit";
  for (CLI::App* command : app.get_subcommands({})) {
    command->group(ja ? "コマンド" : "Commands");
    command->set_help_flag("-h,--help", help)->group(options);
    for (CLI::Option* option : command->get_options()) option->group(options);
  }
  app.set_help_flag("-h,--help", help)->group(options);
  for (CLI::Option* option : app.get_options()) option->group(options);
}

// "<what>: <choices> を指定してください" and its English, naming a value
// given that is none of them.
std::string ChoiceProblem(const std::string& what, const std::string& jaChoices, const std::string& enChoices,
                          const std::optional<std::string>& given) {
  if (!given) return what + ": " + Say(jaChoices + " を指定してください", "give " + enChoices);
  return what + ": " +
         Say(*given + " ではなく " + jaChoices + " を指定してください", "give " + enChoices + ", not " + *given);
}

// An error of the parser's own in the user's words: an option without its
// value, or given twice; anything else as the parser says it.
std::string ParseErrorText(const CLI::ParseError& e) {
  const std::string text = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && text.starts_with("-")) {
    const std::string option = text.substr(0, text.find_first_of(": "));
    return option + Say(": 値を一つ指定してください", ": give one value");
  }
  return Say("コマンドラインが正しくありません: ", "Bad command line: ") + text;
}

// A usage error on stderr, with the way to the help; exit status 2.
int UsageError(const std::string& problem) {
  TConsole console(STDERR_FILENO, false, false);
  console.Error(problem);
  console.Error(Say("詳しくは --help を付けて実行してください。", "Run with --help for more information."));
  return kExitUsage;
}

}  // namespace numloto
