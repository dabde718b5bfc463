/*
 * Times the reading list and turns the samples into report rows. list() runs the program, the
 * script and the script under xargs in rotated rounds, and compares their times only once every
 * sample of all three is whole; a time row comes first, then a memory row for the program alone.
 * listRead() repeats one reading and needs no rotation. Both expect at least one run, since the
 * lowest and highest values are looked up without a check for an empty list. With goals off,
 * list() writes plain notes, while listRead() judges its goal in either case.
 */
#include "listfigures.h"

#include "benchconfig.h"
#include "listcases.h"
#include "report.h"
#include "rounds.h"

#include <algorithm>

namespace {
// The goals of a list: against one reader's script, and the same run two at a time.
constexpr double scriptGoal = 2.0;
constexpr double parallelGoal = 1.2;
constexpr double memoryGoalBytes = 32.0 * 1024 * 1024;
constexpr double readGoalSeconds = 1.0;

// The reference's time over the program's, round by round.
QList<double> ratios(const Rounds &reference, const Rounds &ours)
{
    // Above 1 the program was faster: 4.2 s for the reference over 2.0 s gives 2.1. Both sides
    // must hold the same number of rounds, as they do when they come from one rotate() call.
    QList<double> result;
    for (int round = 0; round < ours.seconds.size(); ++round)
        result << reference.seconds.at(round) / ours.seconds.at(round);
    return result;
}

// "2.10 × (2.01–2.20)": the median ratio, then the lowest and the highest.
QString ratioSpread(const QList<double> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QStringLiteral("%1 × (%2–%3)")
        .arg(median(values), 0, 'f', 2)
        .arg(*low, 0, 'f', 2)
        .arg(*high, 0, 'f', 2);
}

// The row shows the median rise but judges the highest: rises of 10, 12 and 40 MiB print +12 MiB
// and still miss the 32 MiB goal.
void memoryRow(const Rounds &ours, const QString &what, bool goals, Report &report)
{
    QList<double> rises;
    for (qint64 bytes : ours.memory)
        rises << double(bytes);
    const double highest = *std::max_element(rises.begin(), rises.end());
    const QString figure = QStringLiteral("memory during the %1").arg(what);
    const QString measured = QStringLiteral("+") + inMiB(median(rises));
    const QString result =
        QStringLiteral("highest of %1 +%2").arg(roundsText(rises.size()), inMiB(highest));
    if (goals)
        report.add(figure, measured, QStringLiteral("—"), QStringLiteral("≤ 32 MiB"),
                   highest <= memoryGoalBytes, result);
    else
        report.note(figure, measured, QStringLiteral("—"), result);
}
} // namespace

namespace figures {
void list(ListCases &cases, const BenchConfig &config, Report &report)
{
    // The order here fixes the indices used below: 0 is the program, 1 the script alone, 2 the
    // script under xargs -P 2.
    const auto rounds = rotate(config.list.runs, {[&](int r) { return cases.program(r); },
                                                  [&](int r) { return cases.script(r, false); },
                                                  [&](int r) { return cases.script(r, true); }});
    const QString what = QStringLiteral("list of %1 (%2 from site B), %3")
                             .arg(cases.papers())
                             .arg(cases.missingOnA())
                             .arg(config.list.link);
    // One incomplete sample in any round drops the whole comparison, because a run that left
    // papers out would give a time that means nothing.
    if (!rounds[0].ok || !rounds[1].ok || !rounds[2].ok) {
        report.fail(what, QStringLiteral("a paper did not end whole in the folder"));
        return;
    }
    const QList<double> toScript = ratios(rounds[1], rounds[0]);
    const QList<double> toParallel = ratios(rounds[2], rounds[0]);
    const QString measured = spread(rounds[0].seconds);
    const QString reference = QStringLiteral("curl script ") + spread(rounds[1].seconds) +
                              QStringLiteral("; under xargs -P 2 ") + spread(rounds[2].seconds);
    const QString result = ratioSpread(toScript) + QStringLiteral(" the script, ") +
                           ratioSpread(toParallel) + QStringLiteral(" xargs -P 2; ") +
                           roundsText(config.list.runs);
    // Both medians have to reach their goal: 2.1 × the script with 1.1 × xargs is a miss.
    if (config.list.goals)
        report.add(what, measured, reference,
                   QStringLiteral("≥ %1 × the script; ≥ %2 × xargs -P 2")
                       .arg(scriptGoal, 0, 'f', 1)
                       .arg(parallelGoal, 0, 'f', 1),
                   median(toScript) >= scriptGoal && median(toParallel) >= parallelGoal, result);
    else
        report.note(what, measured, reference, result);
    memoryRow(rounds[0], what, config.list.goals, report);
}

void listRead(ListCases &cases, const BenchConfig &config, Report &report)
{
    QList<double> seconds;
    bool ok = true;
    for (int run = 0; run < config.list.readRuns; ++run) {
        const Sample sample = cases.read();
        ok = ok && sample.ok;
        seconds << sample.seconds;
    }
    const QString figure =
        QStringLiteral("a list of %1 DOIs read into rows").arg(config.list.readDois);
    if (!ok) {
        report.fail(figure, QStringLiteral("not every DOI became one row"));
        return;
    }
    const double slowest = *std::max_element(seconds.begin(), seconds.end());
    // The slowest run decides, and strictly: runs of 0.4 s and 1.0 s miss the goal although their
    // median is 0.7 s. The replacement turns "5 rounds" into "5 runs".
    report.add(figure, spread(seconds), QStringLiteral("—"),
               QStringLiteral("< %1 s in every run").arg(readGoalSeconds, 0, 'f', 0),
               slowest < readGoalSeconds,
               QStringLiteral("readDoiList and ReadingList::add; ") +
                   roundsText(int(seconds.size()))
                       .replace(QStringLiteral("round"), QStringLiteral("run")));
}
} // namespace figures
