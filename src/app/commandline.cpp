/*
 * Sorts a command line into a text answer, a list run or a DOI for the window. Every parser here
 * is set up by describeCommandLine, and batchUsageProblem holds the rules between options that
 * Qt's parser cannot express, so the functions that sort the arguments and the one that prints the
 * errors agree. Qt's own options are unknown to these parsers and would be parse errors, so
 * withoutQtOptions has to take them out first.
 */
#include "commandline.h"

#include "consoletext.h"
#include "logic/doi.h"
#include "logic/siteurl.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// What Qt 5.15's application objects and platform plugins take from the
// command line: options followed by a value, and options alone.
const char *const qtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "style",  "stylesheet",
    "display",     "geometry",           "title",         "icon",   "name",
    "visual",      "qmljsdebugger"};
const char *const qtFlagOptions[] = {"reverse", "widgetcount", "nograb",
                                     "dograb",  "sync",        "testability"};

// The option's name without its dashes, "" for no option.
QString optionName(const QString &argument)
{
    // A lone "-" passes this test but yields an empty name, which is in neither table, so it stays
    // an ordinary argument; --batch uses it for standard input.
    if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("--"))
        return {};
    const QString bare = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // "--style=fusion" gives "style". With no equals sign indexOf is -1, and left(-1) returns the
    // whole text.
    return bare.left(bare.indexOf(QLatin1Char('=')));
}

bool isOneOf(const QString &name, const char *const *names, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (name == QLatin1String(names[i]))
            return true;
    return false;
}

void sayError(const QString &message)
{
#ifdef Q_OS_WIN
    // Started from the Start menu or a link, the program has no console and
    // no redirected output to print to: the same test as Qt's own for --help.
    STARTUPINFOW startup;
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    if (!GetConsoleWindow() && !(startup.dwFlags & STARTF_USESTDHANDLES)) {
        // The cast holds because wchar_t has 16 bits on Windows, and utf16() ends in a NUL.
        MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(message.utf16()), L"Lintavo",
                    MB_OK | MB_ICONERROR);
        return;
    }
#endif
    writeText(Stream::Error, message);
}

// The names come from functions so that declaring an option and asking for it cannot drift apart.
QString batchOption()
{
    return QStringLiteral("batch");
}

QString outputOption()
{
    return QStringLiteral("output");
}

QString siteOption()
{
    return QStringLiteral("site");
}

// Why the options of a list run do not go together; empty when they do.
QString batchUsageProblem(const QCommandLineParser &parser)
{
    // The first broken rule is the one reported. Past the second test --batch is known to be set,
    // which the rules after it rely on.
    const bool batch = parser.isSet(batchOption());
    if (!batch && (parser.isSet(outputOption()) || parser.isSet(siteOption())))
        return QStringLiteral("lintavo：--output 和 --site 只用于 --batch。\n");
    if (!batch)
        return {};
    // "--output=" counts as set but has an empty value, so both are tested.
    if (!parser.isSet(outputOption()) || parser.value(outputOption()).isEmpty())
        return QStringLiteral("lintavo：--batch 需要 --output 给出保存文件夹。\n");
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("lintavo：--batch 从列表读 Doi 号，不再另给 Doi 号。\n");
    if (parser.isSet(siteOption()) && siteIndex(parser.value(siteOption())) < 0)
        return QStringLiteral("lintavo：--site 只能是 A、B 或 C。\n");
    return {};
}

} // namespace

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
    parser.addOption({batchOption(),
                      QStringLiteral("不开窗口，下载列表文件中的每个 Doi 号（- 为标准输入），"
                                     "每篇一行结果；全部保存时退出码为 0，有失败时为 2。"),
                      QStringLiteral("file")});
    parser.addOption(
        {outputOption(), QStringLiteral("批量下载的保存文件夹。"), QStringLiteral("dir")});
    parser.addOption({siteOption(),
                      QStringLiteral("批量下载先问的站点，A、B 或 C（默认为窗口中选定的站点）；"
                                     "缺论文时依次改问其他站点。"),
                      QStringLiteral("letter")});
}

// Keeps the order of what remains: "lintavo -style fusion 10.1/x" becomes "lintavo 10.1/x". The
// program's own options must not share a name with either table, or they would be dropped here
// unseen.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList own;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The program's name and whatever follows "--" are never taken for options. The "--"
        // itself is kept, so that the parser stops reading options at the same place.
        const QString name = optionsEnded || i == 0 ? QString() : optionName(argument);
        optionsEnded = optionsEnded || argument == QLatin1String("--");
        const bool joined = argument.contains(QLatin1Char('='));
        if (isOneOf(name, qtValueOptions, std::size(qtValueOptions))) {
            // With "-style" as the last argument this steps past the end, which just ends the
            // loop.
            if (!joined)
                ++i; // its value
            continue;
        }
        if (isOneOf(name, qtFlagOptions, std::size(qtFlagOptions)))
            continue;
        own << argument;
    }
    return own;
}

// A parse error counts as true, since its answer is a message as well. parse() is used because
// process() would print and exit at once.
bool asksOnlyForText(const QStringList &arguments)
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (!parser.parse(arguments))
        return true;
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")) ||
           parser.isSet(QStringLiteral("version")) || parser.positionalArguments().size() > 1 ||
           !batchUsageProblem(parser).isEmpty();
}

// Help and version are not looked at: a valid list run with --help added still gets a request
// here, so asksOnlyForText has to be asked first.
std::optional<BatchRequest> batchRequest(const QStringList &arguments)
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (!parser.parse(arguments) || !parser.isSet(batchOption()) ||
        !batchUsageProblem(parser).isEmpty())
        return std::nullopt;
    BatchRequest request;
    request.list = parser.value(batchOption());
    request.folder = parser.value(outputOption());
    // Without --site the request keeps its default, and runBatch takes a negative site as the
    // remembered one.
    if (parser.isSet(siteOption()))
        request.site = siteIndex(parser.value(siteOption()));
    return request;
}

bool asksForQtHelp(const QStringList &arguments)
{
    QCommandLineParser parser;
    describeCommandLine(parser);
    // The result is ignored on purpose: help-all counts even beside an option that is unknown.
    parser.parse(arguments);
    return parser.isSet(QStringLiteral("help-all"));
}

int answerInText(const QStringList &arguments)
{
    // Prints help, version or the parse error, and exits, as Qt does.
    QCommandLineParser parser;
    describeCommandLine(parser);
    // Does not return for help, version or a parse error; what follows handles the mistakes Qt
    // accepts. 0 is returned when there was nothing to complain of.
    parser.process(arguments);
    const QString problem = batchUsageProblem(parser);
    if (!problem.isEmpty()) {
        sayError(problem);
        return 1;
    }
    if (parser.positionalArguments().size() > 1) {
        sayError(QStringLiteral("lintavo：只能给出一个 Doi 号。\n"));
        return 1;
    }
    return 0;
}

QString doiArgument(const QCommandLineParser &parser)
{
    // value(0) gives an empty string when no DOI was passed, where at(0) would be out of range.
    // The parser must have parsed its arguments already.
    return readDoi(parser.positionalArguments().value(0));
}
