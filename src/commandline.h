#pragma once

#include <QString>
#include <QStringList>

class QCommandLineParser;

// The program's options: --help, --version and an optional DOI.
void describeCommandLine(QCommandLineParser &parser);

// True when the arguments ask only for --help or --version, which need no display.
bool asksOnlyForText(const QStringList &arguments);

// The DOI the parsed command line gives, empty when none.
QString doiArgument(const QCommandLineParser &parser);
