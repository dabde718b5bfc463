#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QCommandLineParser;

// The program's options: --help, --version, an optional DOI, and a list
// run's --batch, --output and --site.
void describeCommandLine(QCommandLineParser &parser);

// The arguments without the toolkit's own options (-platform X, -style X,
// -reverse, …) and their values, which the application object takes itself.
QStringList withoutQtOptions(const QStringList &arguments);

// True when the arguments (without Qt's options) ask for --help or
// --version, or hold an unknown option or more than one DOI: all answered in
// text, without a display.
bool asksOnlyForText(const QStringList &arguments);

// True for --help-all, whose text lists the toolkit's window options too.
bool asksForQtHelp(const QStringList &arguments);

// Answers what asksOnlyForText() found and returns the exit code: 0 for
// help and version, 1 for a wrong command line, its message said. Needs
// the application object, made with Qt's translation installed.
int answerInText(const QStringList &arguments);

// The DOI the parsed command line gives, empty when none.
QString doiArgument(const QCommandLineParser &parser);

// A list to fetch without a window: the list file ("-" for standard input),
// the folder, and the site to start from (-1: the one the window selected).
struct BatchRequest {
    QString list;
    QString folder;
    int site = -1;
};
// The list run the arguments ask for, when they ask for one that holds together.
std::optional<BatchRequest> batchRequest(const QStringList &arguments);
