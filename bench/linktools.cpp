/*
 * Runs curl and aria2c as separate processes and times them as references for the link figures.
 * Each function in linktools builds the addresses, the output paths and the argument list, then
 * leaves the rest to timedFetch(), which clears old output, runs the tool through timedRun(),
 * checks what arrived and clears up again. The functions share file names in the work folder, so
 * they must run one at a time.
 */
#include "linktools.h"

#include "benchconfig.h"
#include "fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace {
// The limit for a single run of a tool, ten minutes.
constexpr int toolTimeoutMs = 10 * 60 * 1000;

// Its wall time, or a negative number if it failed.
double timedRun(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The tool's own messages go straight to this process's output, so its errors can be read
    // there.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    // Started before the process, so that the tool's start-up counts as well.
    clock.start();
    process.start(program, arguments);
    // The wait also fails when the program could not be started. After a timeout the tool is still
    // running, and QProcess kills it when it is destroyed on return. The exit code means something
    // only after a normal exit, so that is asked first.
    if (!process.waitForFinished(toolTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

QString workPath(const BenchConfig &config, const QString &name)
{
    return QDir(config.work).filePath(name);
}

QString pageUrl(const BenchConfig &config, const QString &page, int run)
{
    return config.baseUrl + fixtures::articleDoi(page, run);
}

// Checks the length and the first eight bytes, not the rest, so a page sent in place of the PDF
// does not pass.
bool hasPdfOfSize(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes && file.read(8) == "%PDF-1.7";
}

// curl without --fail ends with 0 even when the server answers with an error page, so the content
// has to be looked at.
bool isArticle(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("<iframe");
}

// Times the run of a tool that writes the page and the PDF at these paths.
Sample timedFetch(const QString &program, const QStringList &arguments, const QString &page,
                  const QString &pdf, qint64 pdfBytes)
{
    // A file left by an earlier run could otherwise pass for the result of this one.
    QFile::remove(page);
    QFile::remove(pdf);
    Sample sample;
    sample.seconds = timedRun(program, arguments);
    // An empty path means that the run does not fetch that file, and its check is left out. A
    // failed run keeps its negative seconds, with ok false.
    sample.ok = sample.seconds >= 0 && (page.isEmpty() || isArticle(page)) &&
                (pdf.isEmpty() || hasPdfOfSize(pdf, pdfBytes));
    QFile::remove(page);
    QFile::remove(pdf);
    return sample;
}
} // namespace

namespace linktools {
Sample curlPageAndPdf(const BenchConfig &config, int mib, int run)
{
    const QString page = workPath(config, QStringLiteral("curl.html"));
    const QString pdf = workPath(config, QStringLiteral("curl.pdf"));
    // curl pairs each -o with an address in order, so the page's must stay before the PDF's.
    return timedFetch(QStringLiteral("curl"),
                      {QStringLiteral("-sS"), QStringLiteral("--cacert"), config.authority,
                       QStringLiteral("-o"), page,
                       pageUrl(config, QStringLiteral("a%1").arg(mib), run), QStringLiteral("-o"),
                       pdf, config.baseUrl + fixtures::pdfPath(mib)},
                      page, pdf, mib * fixtures::MiB);
}

Sample aria2PageAndPdf(const BenchConfig &config, int mib, int run)
{
    // One session, one download at a time, in the list's order: the page, then the PDF.
    const QString list = workPath(config, QStringLiteral("aria2c.list"));
    QFile file(list);
    // In aria2c's input file an indented line holds options for the address above it, and out is
    // taken relative to --dir.
    const QByteArray lines =
        pageUrl(config, QStringLiteral("a%1").arg(mib), run).toUtf8() + "\n  out=aria2c.html\n" +
        (config.baseUrl + fixtures::pdfPath(mib)).toUtf8() + "\n  out=aria2c.pdf\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
        return {};
    // Closed before the tool starts, since the lines may still be in QFile's buffer and aria2c
    // would read a short list.
    file.close();
    // -k1M: segments of 1 MiB and up, so that four of them are used from
    // 4 MiB on (aria2c's own minimum is 20 MiB).
    return timedFetch(
        QStringLiteral("aria2c"),
        {QStringLiteral("-q"), QStringLiteral("--no-conf"), QStringLiteral("-j1"),
         QStringLiteral("-x4"), QStringLiteral("-s4"), QStringLiteral("-k1M"),
         QStringLiteral("--ca-certificate=") + config.authority,
         QStringLiteral("--dir=") + config.work, QStringLiteral("--allow-overwrite=true"),
         QStringLiteral("--auto-file-renaming=false"), QStringLiteral("--file-allocation=none"),
         QStringLiteral("--input-file=") + list},
        workPath(config, QStringLiteral("aria2c.html")),
        workPath(config, QStringLiteral("aria2c.pdf")), mib * fixtures::MiB);
}

Sample curlPage(const BenchConfig &config, int run)
{
    const QString page = workPath(config, QStringLiteral("curl.html"));
    // With no PDF path, the size of 0 is not looked at.
    return timedFetch(QStringLiteral("curl"),
                      {QStringLiteral("-sS"), QStringLiteral("--cacert"), config.authority,
                       QStringLiteral("-o"), page, pageUrl(config, QStringLiteral("small"), run)},
                      page, QString(), 0);
}

Sample curlPdf(const BenchConfig &config, int mib)
{
    const QString pdf = workPath(config, QStringLiteral("curl.pdf"));
    return timedFetch(QStringLiteral("curl"),
                      {QStringLiteral("-sS"), QStringLiteral("--cacert"), config.authority,
                       QStringLiteral("-o"), pdf, config.baseUrl + fixtures::pdfPath(mib)},
                      QString(), pdf, mib * fixtures::MiB);
}
} // namespace linktools
