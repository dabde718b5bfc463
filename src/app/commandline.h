#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The program's options: --help, --version and an optional DOI.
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
