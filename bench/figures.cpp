/*
 * Turns series of samples from Cases into the rows of the report. Each function repeats one
 * measurement, collects the samples in a Runs, and either reports a failure if one sample was not
 * ok or compares a median or the highest value with a fixed goal. Where there is a reference
 * program, the two are run alternately and their medians compared. The goal appears both as text
 * and as a number in the same call, so the two have to be changed together.
 */
#include "figures.h"

#include "benchconfig.h"
#include "cases.h"
#include "fixtures.h"
#include "report.h"

#include <algorithm>
#include <functional>

namespace {
// The lists run in parallel, one entry per sample. A failed sample is added too, with whatever
// times it has, so `ok` has to be checked before the medians are used; one failure spoils the
// whole series.
struct Runs {
    QList<double> seconds, memory, cpu, ownSide, gaps;
    bool ok = true;

    void add(const Sample &s)
    {
        ok = ok && s.ok;
        seconds << s.seconds;
        memory << double(s.memory);
        cpu << s.cpuSeconds;
        ownSide << s.ownSideSeconds;
        gaps << s.longestGapSeconds;
    }
};

// The program and its reference in turn, the order swapped every run so that
// a drift of the machine weighs on both alike.
void alternate(int runs, const std::function<Sample(int)> &program,
               const std::function<Sample(int)> &reference, Runs &programRuns, Runs &referenceRuns)
{
    // Four runs go program, reference, reference, program, program, reference, reference, program.
    // Both get the same run number.
    for (int run = 0; run < runs; ++run) {
        if (run % 2) {
            referenceRuns.add(reference(run));
            programRuns.add(program(run));
        } else {
            programRuns.add(program(run));
            referenceRuns.add(reference(run));
        }
    }
}

QString times(double ratio)
{
    return QStringLiteral("%1 ×").arg(ratio, 0, 'f', 2);
}

double highest(const QList<double> &values)
{
    // max_element() returns end() for an empty list, which must not be dereferenced.
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

void memoryRow(const QString &figure, const Runs &runs, const BenchConfig &config, Report &report)
{
    // The median alone decides whether the goal is met; the highest run is only shown in the note.
    const double memory = median(runs.memory);
    report.add(figure + config.label, QStringLiteral("+") + inMiB(memory), QStringLiteral("—"),
               QStringLiteral("≤ 32 MiB"), memory <= 32 * fixtures::MiB,
               QStringLiteral("highest of %1 runs +%2")
                   .arg(runs.memory.size())
                   .arg(inMiB(highest(runs.memory))));
}

// Timed like curl's: from the PDF's request to the success box.
void speedAndResponsiveness(int mib, const Runs &lintavo, const Runs &curl,
                            const BenchConfig &config, Report &report)
{
    const double bytes = double(mib) * fixtures::MiB;
    // Throughout, the ratio is the reference's time over the program's, so above 1 the program is
    // the faster: 0.40 s against curl's 0.50 s gives 1.25 and passes.
    const double ours = median(lintavo.seconds), theirs = median(curl.seconds);
    report.add(QStringLiteral("transfer of a %1 MiB PDF").arg(mib) + config.label,
               rate(bytes, ours) + QStringLiteral(" (%1 s)").arg(ours, 0, 'f', 3),
               QStringLiteral("curl ") + rate(bytes, theirs) +
                   QStringLiteral(" (%1 s)").arg(theirs, 0, 'f', 3),
               QStringLiteral("≥ 1.0 × curl"), theirs / ours >= 1.0,
               times(theirs / ours) + QStringLiteral("; %1 runs each; %2 s processor time")
                                          .arg(lintavo.seconds.size())
                                          .arg(median(lintavo.cpu), 0, 'f', 2));
    // Judged by the median, so a single hiccup of the machine does not fail the row, though the
    // note shows it.
    const double gap = median(lintavo.gaps);
    report.add(QStringLiteral("responsiveness during it") + config.label,
               millis(gap) + QStringLiteral(" longest gap"), QStringLiteral("—"),
               QStringLiteral("≤ 50 ms"), gap <= 0.050,
               QStringLiteral("10 ms timer on the window's thread; highest of %1 runs %2")
                   .arg(lintavo.gaps.size())
                   .arg(millis(highest(lintavo.gaps))));
}
} // namespace

namespace figures {
void transfer(Cases &cases, const BenchConfig &config, Report &report)
{
    for (int mib : config.transferMiB) {
        if (!config.quick) // the first one only warms the caches
            cases.transfer(mib, 100), cases.curl(mib, 100);
        Runs lintavo, curl;
        // 1000 * mib keeps the run numbers, and with them the URLs, of the default sizes apart:
        // 64000 onwards for 64 MiB, 256000 onwards for 256 MiB.
        alternate(
            config.transferRuns, [&](int run) { return cases.transfer(mib, run + 1000 * mib); },
            [&](int run) { return cases.curl(mib, run); }, lintavo, curl);
        const QString size = QStringLiteral("%1 MiB PDF").arg(mib);
        if (!lintavo.ok || !curl.ok) {
            // Only this size is given up; the loop goes on with the next one.
            report.fail(QStringLiteral("transfer of a ") + size + config.label,
                        QStringLiteral("a download did not end with the whole file"));
            continue;
        }
        // Speed and responsiveness are reported for the last size in the list alone, while memory
        // gets a row for each size. With a bounded buffer the memory should not grow with the PDF.
        if (mib == config.transferMiB.last())
            speedAndResponsiveness(mib, lintavo, curl, config, report);
        memoryRow(QStringLiteral("memory during the ") + size + QStringLiteral(" transfer"),
                  lintavo, config, report);
    }
    if (config.pinned)
        return;
    // The reader falls behind: what Qt buffers meanwhile must stay bounded.
    const int mib = config.transferMiB.last();
    // No reference and no time is reported here, only memory. A run also counts as failed when the
    // window was never blocked, even if the file came whole.
    Runs busy;
    for (int run = 0; run < config.runs; ++run)
        busy.add(cases.transfer(mib, run + 5000, true));
    const QString figure =
        QStringLiteral("memory with a busy window, %1 MiB PDF (1.5 s blocked)").arg(mib);
    if (!busy.ok)
        report.fail(figure, QStringLiteral("a download did not end with the whole file"));
    else
        memoryRow(figure, busy, config, report);
}

void crossDiskSave(Cases &cases, const BenchConfig &config, Report &report)
{
    Runs runs;
    for (int run = 0; run < config.runs; ++run)
        runs.add(cases.crossDiskSave(config.crossDiskMiB, run + 9000));
    const QString figure = QStringLiteral("responsiveness during a %1 MiB save onto another disk")
                               .arg(config.crossDiskMiB);
    if (!runs.ok) {
        report.fail(figure, QStringLiteral("not saved whole, or no other disk"));
        return;
    }
    // The median is what the row shows, but the goal is held against the highest gap: one run with
    // a 60 ms gap fails it even if the others stay at 12 ms.
    const double gap = median(runs.gaps);
    report.add(figure, millis(gap) + QStringLiteral(" longest gap"), QStringLiteral("—"),
               QStringLiteral("≤ 50 ms"), highest(runs.gaps) <= 0.050,
               QStringLiteral("the cache to tmpfs, Save to saved %1 s; highest of %2 runs %3")
                   .arg(median(runs.seconds), 0, 'f', 2)
                   .arg(runs.gaps.size())
                   .arg(millis(highest(runs.gaps))));
}

void wait(Cases &cases, const BenchConfig &config, Report &report)
{
    Runs runs;
    // Each run lasts nearly the whole waitMs or longer, so three of them take about a minute at
    // the default of 20 s.
    const int count = config.quick ? 1 : 3;
    for (int run = 0; run < count; ++run)
        runs.add(cases.wait());
    if (!runs.ok) {
        report.fail(QStringLiteral("the wait"), QStringLiteral("the attempt did not wait it out"));
        return;
    }
    // At 20 s of wall time the limit is 200 ms of processor time. The division below cannot be by
    // zero, as an ok sample has lasted at least 0.9 × waitMs, 18 s by default.
    const double cpu = median(runs.cpu), wall = median(runs.seconds);
    report.add(QStringLiteral("the wait (%1 s, silent site)").arg(wall, 0, 'f', 1),
               millis(cpu) + QStringLiteral(" processor time"), QStringLiteral("—"),
               QStringLiteral("≤ 1 % of the wall time"), cpu <= 0.01 * wall,
               QStringLiteral("%1 %").arg(100 * cpu / wall, 0, 'f', 2));
}

void linkToDialog(Cases &cases, const BenchConfig &config, Report &report)
{
    Runs runs;
    // Five configured runs make nine here; the count is odd, so there is a single middle value.
    // The run number gives each request its own DOI, by which its line is found in the server's
    // log.
    for (int run = 0; run < config.runs * 2 - 1; ++run)
        runs.add(cases.linkToDialog(run));
    if (!runs.ok) {
        report.fail(QStringLiteral("link to dialog"), QStringLiteral("no dialog, or no log line"));
        return;
    }
    // Holds seconds despite its name, hence the 0.150 for 150 ms. The share in the note is a
    // median of its own and need not come from the same run.
    const double ms = median(runs.seconds);
    report.add(QStringLiteral("link to dialog"), millis(ms), QStringLiteral("—"),
               QStringLiteral("≤ 150 ms median"), ms <= 0.150,
               QStringLiteral("%1 of it after the page's end in the program")
                   .arg(millis(median(runs.ownSide))));
}

void deadPage(Cases &cases, const BenchConfig &config, Report &report)
{
    Runs runs;
    for (int run = 0; run < config.runs; ++run)
        runs.add(cases.deadPage(run));
    if (!runs.ok) {
        report.fail(QStringLiteral("dead page"), QStringLiteral("no failure box"));
        return;
    }
    const double s = median(runs.seconds);
    report.add(QStringLiteral("dead page (404)"), millis(s), QStringLiteral("—"),
               QStringLiteral("≤ 1 s"), s <= 1, QStringLiteral("click to failure box"));
}

void pageScan(Cases &cases, const BenchConfig &config, Report &report)
{
    QStringList perSize;
    QList<double> perMiB;
    for (int mib : config.pageMiB) {
        Runs runs;
        // 100 * mib keeps the run numbers of the default sizes apart: 100 to 104 for 1 MiB, 400 to
        // 404 for 4 MiB, 1600 to 1604 for 16 MiB.
        for (int run = 0; run < config.runs; ++run)
            runs.add(cases.pageScan(mib, run + 100 * mib));
        if (!runs.ok) {
            report.fail(QStringLiteral("page scan"), QStringLiteral("element not found"));
            return;
        }
        perMiB << median(runs.seconds) / mib;
        perSize << QStringLiteral("%1 MiB: %2/MiB").arg(mib).arg(millis(perMiB.last()));
    }
    // Tests how the scan grows, not how fast it is: 20 ms for 1 MiB and 400 ms for 16 MiB are 20
    // and 25 ms per MiB, a ratio of 1.25. A scan of quadratic cost would come near 16. This needs
    // pageMiB in rising order and not empty.
    const double ratio = perMiB.last() / perMiB.first();
    report.add(QStringLiteral("page scan"), perSize.join(QStringLiteral(", ")), QStringLiteral("—"),
               QStringLiteral("per MiB at %1 MiB ≤ 1.5 × at %2 MiB")
                   .arg(config.pageMiB.last())
                   .arg(config.pageMiB.first()),
               ratio <= 1.5, times(ratio));
}

void digest(Cases &cases, const BenchConfig &config, Report &report)
{
    // One untimed round first, so that the file is likely in the system's cache for both programs
    // and the disk does not weigh on the first timed run.
    if (!config.quick)
        cases.digest(), cases.md5sum();
    Runs lintavo, reference;
    alternate(
        config.runs, [&](int) { return cases.digest(); }, [&](int) { return cases.md5sum(); },
        lintavo, reference);
    const QString figure = QStringLiteral("digest of %1 MiB").arg(config.digestMiB);
    // Also reached when md5sum could not be run at all, since that sample is not ok either.
    if (!lintavo.ok || !reference.ok) {
        report.fail(figure, QStringLiteral("the digests differ"));
        return;
    }
    const double bytes = double(config.digestMiB) * fixtures::MiB;
    // The program may be slightly slower here: 2.0 s against md5sum's 1.9 s gives 0.95 and still
    // passes.
    const double ours = median(lintavo.seconds), theirs = median(reference.seconds);
    report.add(figure, rate(bytes, ours), QStringLiteral("md5sum ") + rate(bytes, theirs),
               QStringLiteral("≥ 0.9 × md5sum"), theirs / ours >= 0.9, times(theirs / ours));
    // With the default file of 1024 MiB, this limit can only be kept by reading it piece by piece.
    const double memory = median(lintavo.memory);
    report.add(QStringLiteral("memory during the digest"), QStringLiteral("+") + inMiB(memory),
               QStringLiteral("—"), QStringLiteral("≤ 16 MiB"), memory <= 16 * fixtures::MiB,
               QStringLiteral("median of %1 runs").arg(config.runs));
}
} // namespace figures
