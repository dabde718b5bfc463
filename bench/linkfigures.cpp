/*
 * Times the program against curl and aria2c over an emulated link and turns the rounds into report
 * rows. links() warms up both sides, then runs one comparison per configured PDF size and the
 * optional ones after it. A comparison hands its contenders to rotate(), reads the results back in
 * the order the lambdas were listed, and fails its row if a contender failed; otherwise it works
 * from medians. Ratios are the reference's time over the program's, so above 1 the program is
 * faster.
 */
#include "linkfigures.h"

#include "benchconfig.h"
#include "cases.h"
#include "linktools.h"
#include "report.h"
#include "rounds.h"

#include <algorithm>

namespace {
constexpr int saveMiB = 8;

void row(Report &report, const QString &figure, const QString &measured, const QString &reference,
         const QString &goal, bool hasGoal, bool met, const QString &result)
{
    // Without a goal the row goes in as a note, and goal and met are ignored, so callers may
    // compute both from unset limits.
    if (hasGoal)
        report.add(figure, measured, reference, goal, met, result);
    else
        report.note(figure, measured, reference, result);
}

// "≥ 1.15 × curl; every round ≥ 0.95 × curl's median; ≥ 1.0 × aria2c", as far as set.
QString boxGoals(const BenchConfig &config)
{
    // A limit of 0 counts as unset and adds no text. With all three at 0 the result is empty,
    // which clickToBox takes to mean that the row has no goal.
    QStringList goals;
    if (config.boxGoal > 0)
        goals << QStringLiteral("≥ %1 × curl").arg(config.boxGoal, 0, 'f', 2);
    if (config.worstGoal > 0)
        goals
            << QStringLiteral("every round ≥ %1 × curl's median").arg(config.worstGoal, 0, 'f', 2);
    if (config.ariaGoal > 0)
        goals << QStringLiteral("≥ %1 × aria2c").arg(config.ariaGoal, 0, 'f', 2);
    return goals.join(QStringLiteral("; "));
}

void clickToBox(Cases &cases, const BenchConfig &config, int mib, Report &report)
{
    // The offset keeps the program's run numbers apart between sizes while r stays under 1000: r =
    // 2 gives 8002 at 8 MiB and 16002 at 16 MiB.
    const auto rounds = rotate(config.linkRuns,
                               {[&](int r) { return cases.clickToBox(mib, r + 1000 * mib); },
                                [&](int r) { return linktools::curlPageAndPdf(config, mib, r); },
                                [&](int r) { return linktools::aria2PageAndPdf(config, mib, r); }});
    const QString figure = QStringLiteral("click → box, %1 MiB, %2").arg(mib).arg(config.link);
    // Leaves before the statistics: a broken download's time means nothing, and the max_element
    // below needs at least one value to point at.
    if (!rounds[0].ok || !rounds[1].ok || !rounds[2].ok) {
        report.fail(figure, QStringLiteral("a download did not end with the whole file"));
        return;
    }
    const double ours = median(rounds[0].seconds);
    const double slowest = *std::max_element(rounds[0].seconds.begin(), rounds[0].seconds.end());
    const double curl = median(rounds[1].seconds), aria2 = median(rounds[2].seconds);
    // With curl's median at 2.3 s and ours at 2.0 s the first ratio is 1.15; a slowest round of
    // 2.4 s makes the second 0.96. A limit of 0 holds for any positive times, so an unset one
    // cannot fail the row.
    const bool met = curl / ours >= config.boxGoal && curl / slowest >= config.worstGoal &&
                     aria2 / ours >= config.ariaGoal;
    const QString goals = boxGoals(config);
    row(report, figure, spread(rounds[0].seconds),
        QStringLiteral("curl ") + spread(rounds[1].seconds) +
            QStringLiteral("; aria2c -x4 -s4 -k1M ") + spread(rounds[2].seconds),
        goals, !goals.isEmpty(), met,
        times(curl / ours) + QStringLiteral(" curl, ") + times(aria2 / ours) +
            QStringLiteral(" aria2c, slowest round ") + times(curl / slowest) +
            QStringLiteral(" curl's median; ") + roundsText(config.linkRuns));
}

void saveToBox(Cases &cases, const BenchConfig &config, Report &report)
{
    const auto rounds =
        rotate(config.linkRuns,
               {[&](int r) { return cases.clickToBox(saveMiB, r + 5000, config.saveHoldMs); },
                [&](int) { return linktools::curlPdf(config, saveMiB); }});
    const QString figure = QStringLiteral("Save → box, %1 s dialog, %2 MiB, %3")
                               .arg(config.saveHoldMs / 1000.0)
                               .arg(saveMiB)
                               .arg(config.link);
    if (!rounds[0].ok || !rounds[1].ok) {
        report.fail(figure, QStringLiteral("a download did not end with the whole file"));
        return;
    }
    // The row is judged on ownSide; the seconds from click to box appear just in the result text.
    const double ours = median(rounds[0].ownSide), curl = median(rounds[1].seconds);
    // The slowest round is held to the limit, so one late round misses the goal even when the
    // median is good. saveGoal is in seconds: 0.05 is printed as 50 ms.
    const double slowest = *std::max_element(rounds[0].ownSide.begin(), rounds[0].ownSide.end());
    row(report, figure, spread(rounds[0].ownSide),
        QStringLiteral("curl, the PDF alone ") + spread(rounds[1].seconds),
        QStringLiteral("≤ %1 ms in every round").arg(config.saveGoal * 1000, 0, 'f', 0),
        config.saveGoal > 0, slowest <= config.saveGoal,
        times(curl / ours) +
            QStringLiteral(" curl's PDF; click → box %1 s; ")
                .arg(median(rounds[0].seconds), 0, 'f', 2) +
            roundsText(config.linkRuns));
}

void clickToLink(Cases &cases, const BenchConfig &config, Report &report)
{
    const auto rounds =
        rotate(config.linkRuns, {[&](int r) { return cases.clickToLink(r + 7000); },
                                 [&](int r) { return linktools::curlPage(config, r + 7000); }});
    const QString figure = QStringLiteral("click → link, %1").arg(config.link);
    if (!rounds[0].ok || !rounds[1].ok) {
        report.fail(figure, QStringLiteral("no link taken, or the page not fetched"));
        return;
    }
    // Here the median is held to the limit, not the slowest round as for the save.
    const double ours = median(rounds[0].seconds), curl = median(rounds[1].seconds);
    row(report, figure, spread(rounds[0].seconds),
        QStringLiteral("curl, the page ") + spread(rounds[1].seconds),
        QStringLiteral("≤ %1 ms").arg(config.linkGoal * 1000, 0, 'f', 0), config.linkGoal > 0,
        ours <= config.linkGoal,
        times(curl / ours) + QStringLiteral(" curl; ") + roundsText(config.linkRuns));
}
} // namespace

namespace figures {
void links(Cases &cases, const BenchConfig &config, Report &report)
{
    // The first of each in a process pays for loading what the later ones find ready.
    cases.clickToLink(9999);
    // Both warm-up results are dropped, so a failure here does not reach the report.
    linktools::curlPage(config, 9999);
    for (int mib : config.linkMiB)
        clickToBox(cases, config, mib, report);
    if (config.saveHoldMs > 0)
        saveToBox(cases, config, report);
    if (config.clickToLink)
        clickToLink(cases, config, report);
}
} // namespace figures
