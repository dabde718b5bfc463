/*
 * Reads the command line into one BenchConfig, measures what it asks for and prints the report on
 * standard output. After parsing, control takes one of three ways: the reading list, the figures
 * of an emulated link, or the local figures filtered by --only. The first two print bare rows, and
 * so does a pinned run; otherwise the table comes with its head. The exit code is 0 once the
 * report is printed, even where a goal was missed; 1 means the preparation failed or a list run
 * lacked something, 2 that a needed option was not given.
 */
#include "benchconfig.h"
#include "cases.h"
#include "figures.h"
#include "ingredients.h"
#include "linkfigures.h"
#include "listcases.h"
#include "listfigures.h"
#include "procstats.h"
#include "report.h"
#include "threaddispatch.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace {
// On an emulated link: its name, and what to measure there besides click to box.
const QCommandLineOption linkName(QStringLiteral("link"),
                                  QStringLiteral("Measures only on this emulated link, so named."),
                                  QStringLiteral("name"));
const QCommandLineOption boxGoal(QStringLiteral("box-goal"),
                                 QStringLiteral("Click to box, at least this × curl."),
                                 QStringLiteral("ratio"));
const QCommandLineOption
    worstGoal(QStringLiteral("worst-goal"),
              QStringLiteral("Click to box, the slowest round at least this × curl's median."),
              QStringLiteral("ratio"));
const QCommandLineOption ariaGoal(QStringLiteral("aria-goal"),
                                  QStringLiteral("Click to box, at least this × aria2c."),
                                  QStringLiteral("ratio"));
const QCommandLineOption saveHold(QStringLiteral("save-hold-ms"),
                                  QStringLiteral("Also Save to box, the dialog held this long."),
                                  QStringLiteral("ms"));
const QCommandLineOption saveGoal(QStringLiteral("save-goal-ms"),
                                  QStringLiteral("Save to box, at most this in every round."),
                                  QStringLiteral("ms"));
const QCommandLineOption toLink(QStringLiteral("click-to-link"),
                                QStringLiteral("Also the click to the link's taking."));
const QCommandLineOption linkGoal(QStringLiteral("link-goal-ms"),
                                  QStringLiteral("Click to link, at most this."),
                                  QStringLiteral("ms"));

// The parser knows an option only once it is added, and takeLinkOptions() looks the values up by
// these same objects, so a new option needs an entry in both places.
void addLinkOptions(QCommandLineParser &parser)
{
    parser.addOptions(
        {linkName, boxGoal, worstGoal, ariaGoal, saveHold, saveGoal, toLink, linkGoal});
}

// An option that was not given reads as empty text, which converts to 0, as does text that is not
// a number. So 0 stands for "not given" in each of these numeric fields.
void takeLinkOptions(const QCommandLineParser &parser, BenchConfig &config)
{
    config.link = parser.value(linkName);
    config.boxGoal = parser.value(boxGoal).toDouble();
    config.worstGoal = parser.value(worstGoal).toDouble();
    config.ariaGoal = parser.value(ariaGoal).toDouble();
    config.saveHoldMs = parser.value(saveHold).toInt();
    // Given in milliseconds but kept in seconds: 1500 becomes 1.5. The hold above stays in whole
    // milliseconds.
    config.saveGoal = parser.value(saveGoal).toDouble() / 1000;
    config.clickToLink = parser.isSet(toLink);
    config.linkGoal = parser.value(linkGoal).toDouble() / 1000;
}

// The reading list: on an emulated link, or only the reading of a long list.
const QCommandLineOption
    listName(QStringLiteral("list"),
             QStringLiteral("The reading list on this emulated link, so named."),
             QStringLiteral("name"));
const QCommandLineOption secondBase(QStringLiteral("second-base"),
                                    QStringLiteral("Site B's base URL, for the list."),
                                    QStringLiteral("url"));
const QCommandLineOption listScript(QStringLiteral("script"),
                                    QStringLiteral("The reader's curl script for the list."),
                                    QStringLiteral("file"));
const QCommandLineOption listRead(QStringLiteral("list-read"),
                                  QStringLiteral("Only the reading of a long list into rows."));

// Reads config.quick, so it has to run after parse() has set it; called earlier, --quick would
// leave the list at its full size.
void takeListOptions(const QCommandLineParser &parser, BenchConfig &config)
{
    config.list.link = parser.value(listName);
    config.list.secondBase = parser.value(secondBase);
    config.list.script = parser.value(listScript);
    config.list.read = parser.isSet(listRead);
    if (config.quick)
        config.list.makeQuick();
}

// Fills config from the arguments and tells whether the five options of an ordinary run are all
// there. The fields are set even when the answer is false, which lets main() start a list run that
// needs fewer of them.
bool parse(const QStringList &arguments, BenchConfig &config)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures Lintavo against the run's local server; see bench/README.md."));
    parser.addHelpOption();
    const QCommandLineOption base(QStringLiteral("base"), QStringLiteral("The server's base URL."),
                                  QStringLiteral("url"));
    const QCommandLineOption root(QStringLiteral("root"), QStringLiteral("Its document root."),
                                  QStringLiteral("dir"));
    const QCommandLineOption work(QStringLiteral("work"), QStringLiteral("A folder to save into."),
                                  QStringLiteral("dir"));
    const QCommandLineOption ca(QStringLiteral("ca"), QStringLiteral("The run's authority."),
                                QStringLiteral("pem"));
    const QCommandLineOption log(QStringLiteral("access-log"),
                                 QStringLiteral("The server's log of \"$msec $uri\"."),
                                 QStringLiteral("file"));
    const QCommandLineOption quick(QStringLiteral("quick"),
                                   QStringLiteral("Small sizes, one run each."));
    const QCommandLineOption only(QStringLiteral("only"),
                                  QStringLiteral("Measures only the figures named, e.g. transfer."),
                                  QStringLiteral("figure"));
    const QCommandLineOption pinned(
        QStringLiteral("pinned"),
        QStringLiteral("The largest transfer alone, on the processors this runs on (taskset); "
                       "prints the rows only."));
    parser.addOptions({base, root, work, ca, log, quick, only, pinned});
    addLinkOptions(parser);
    parser.addOptions({listName, secondBase, listScript, listRead});
    // Ends the process by itself on --help or on an option it does not know, so the lines below
    // see only arguments that parsed.
    parser.process(arguments);
    takeLinkOptions(parser, config);
    config.baseUrl = parser.value(base);
    config.root = parser.value(root);
    config.work = parser.value(work);
    config.authority = parser.value(ca);
    config.accessLog = parser.value(log);
    // The option may be repeated: --only wait --only scan gives both names.
    config.only = parser.values(only);
    // Replaces whatever --only named, and keeps just the last of the configured transfer sizes, so
    // that list must not be empty. The label carries the processor count, which tells apart rows
    // printed under different taskset masks.
    if (parser.isSet(pinned)) {
        config.pinned = true;
        config.only = QStringList{QStringLiteral("transfer")};
        config.transferMiB = {config.transferMiB.last()};
        config.label = QStringLiteral(" on %1 cores").arg(procstats::usableProcessors());
    }
    // Comes after the pinned block, so with both options the transfer size is 4 MiB, while the
    // choice of figure and the label stay as pinned set them.
    if (parser.isSet(quick)) {
        config.quick = true;
        config.runs = 1;
        config.transferRuns = 1;
        config.transferMiB = {4};
        config.pageMiB = {1, 2};
        config.digestMiB = 16;
        config.crossDiskMiB = 16;
        config.waitMs = 2000;
        config.linkMiB = {8};
        config.linkRuns = 1;
    }
    takeListOptions(parser, config);
    return !config.baseUrl.isEmpty() && !config.root.isEmpty() && !config.work.isEmpty() &&
           !config.authority.isEmpty() && !config.accessLog.isEmpty();
}

// The reading list's figures, which need no window.
int runList(const BenchConfig &config)
{
    ListCases cases(config);
    Report report;
    // Reading a list into rows takes neither the script nor site B, so this way skips both the
    // check and prepare().
    if (config.list.read) {
        figures::listRead(cases, config, report);
    } else {
        // The order matters: prepare() runs only when both options have a value.
        if (config.list.secondBase.isEmpty() || config.list.script.isEmpty() || !cases.prepare()) {
            std::fprintf(stderr, "lintavo_bench: the list needs --base, --second-base, --root, "
                                 "--work, --ca and --script, and its files\n");
            return 1;
        }
        figures::list(cases, config, report);
    }
    std::fputs(report.rows().toUtf8().constData(), stdout);
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform. A
    // platform the caller already chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useQtEventLoopInQtThreads(); // as the program's own main does
    QApplication app(argc, argv);
    BenchConfig config;
    const bool complete = parse(app.arguments(), config);
    // Asked before complete is looked at, since a list run does without --access-log: parse() then
    // returns false although nothing the list needs is lacking.
    if (config.list.read || !config.list.link.isEmpty())
        return runList(config);
    if (!complete) {
        std::fprintf(stderr, "lintavo_bench: --base, --root, --work, --ca and --access-log are "
                             "needed; scripts/bench gives them.\n");
        return 2;
    }
    Cases cases(config);
    const bool onLink = !config.link.isEmpty();
    // Just one of the two preparations runs, the one that fits the figures chosen below.
    if (!(onLink ? cases.prepareLink() : cases.prepare())) {
        std::fprintf(stderr, "lintavo_bench: could not make the run's files or trust its "
                             "authority\n");
        return 1;
    }
    Report report;
    // A link run ends here, so --only and --pinned do not choose among the figures of a link.
    if (onLink) {
        figures::links(cases, config, report);
        std::fputs(report.rows().toUtf8().constData(), stdout);
        return 0;
    }
    using Figure = void (*)(Cases &, const BenchConfig &, Report &);
    // The names are what --only accepts, and the order is that of the printed rows, whatever order
    // the names were given in. A name that is not here matches nothing and raises no error.
    const QList<QPair<QString, Figure>> all{{QStringLiteral("transfer"), figures::transfer},
                                            {QStringLiteral("save"), figures::crossDiskSave},
                                            {QStringLiteral("wait"), figures::wait},
                                            {QStringLiteral("link"), figures::linkToDialog},
                                            {QStringLiteral("dead"), figures::deadPage},
                                            {QStringLiteral("scan"), figures::pageScan},
                                            {QStringLiteral("digest"), figures::digest}};
    // Only when asked for: what each part of the transfer costs.
    if (config.only.contains(QStringLiteral("ingredients")))
        figures::ingredients(cases, config, report);
    // With no --only, all of these run. With --only ingredients alone none does, as that name is
    // not in the table.
    for (const auto &[name, figure] : all)
        if (config.only.isEmpty() || config.only.contains(name))
            figure(cases, config, report);
    // A pinned run leaves the head out so that its rows can be appended to a table already
    // printed.
    const QString printed = config.pinned ? report.rows() : report.table();
    std::fputs(printed.toUtf8().constData(), stdout);
    return 0;
}
