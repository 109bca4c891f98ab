/*
 * Reads the window program's command line in two passes. AnswerInfoOptions runs before the GUI
 * application exists, on a short-lived core application, and answers help and version.
 * RefuseUnknownArguments runs once the application object has taken Qt's own options and rejects
 * whatever remains. Both describe the options through Describe, so they agree, and help lists only
 * help and version.
 */
#include "shell/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace numloto {
namespace {

// The name and version set here feed the help text and the version option.
void Describe(QCommandLineParser& parser) {
  QCoreApplication::setApplicationName(QStringLiteral("numloto"));
  QCoreApplication::setApplicationVersion(QStringLiteral(NUMLOTO_VERSION));
  parser.setApplicationDescription(
      QStringLiteral("Collects the NUMBERS and LOTO draw results from the results site into result files, in one "
                     "window.\nThe same runs without a window: numloto-cli --help."));
  parser.addHelpOption();
  parser.addVersionOption();
}

}  // namespace

std::optional<int> AnswerInfoOptions(int argc, char** argv) {
  // A core application needs no display; it is gone before the window's
  // application object is made.
  QCoreApplication core(argc, argv);
  QCommandLineParser parser;
  Describe(parser);
  // Qt's own options are not known here: only help and version count.
  parser.parse(QCoreApplication::arguments());
  if (parser.isSet(QStringLiteral("help"))) {
    std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (parser.isSet(QStringLiteral("version"))) {
    std::printf("numloto %s\n", NUMLOTO_VERSION);
    return 0;
  }
  return std::nullopt;
}

std::optional<int> RefuseUnknownArguments() {
  QCommandLineParser parser;
  Describe(parser);
  // An unknown option makes parse fail. Its message goes to stderr with the usage exit status 2.
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "numloto: %s\n", parser.errorText().toLocal8Bit().constData());
    return 2;
  }
  // The program takes no file or other plain argument.
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "numloto: unexpected argument: %s\n",
                 parser.positionalArguments().front().toLocal8Bit().constData());
    return 2;
  }
  return std::nullopt;
}

}  // namespace numloto
