/*
 * Describes the options in one place, so the text-only check parses with the same set as any other
 * parser described here, and takes the DOI from the first positional argument.
 */
#include "commandline.h"

#include "logic/doi.h"

#include <QCommandLineParser>

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("按 Doi 号下载论文的 PDF。"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("doi"),
        QStringLiteral("填入 Doi 输入框的论文 Doi 号，可带 doi: 或 https://doi.org/ 等前缀；"
                       "下载仍需点击“下载”或按回车。"),
        QStringLiteral("[doi]"));
}

bool asksOnlyForText(const QStringList &arguments)
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    // Qt's own options are not known here, so parsing may fail; what it found still counts.
    parser.parse(arguments);
    // addHelpOption() defines help-all as well, so isSet() knows all three names.
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
           parser.isSet(QStringLiteral("version"));
}

QString doiArgument(const QCommandLineParser &parser)
{
    // value(0) is an empty string when no argument was given, where at(0) would be out of range;
    // further arguments are ignored.
    return readDoi(parser.positionalArguments().value(0));
}
