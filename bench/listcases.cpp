/*
 * Measures how long a list of papers takes to arrive from two sites, through the program's own
 * list and through an external script, and how long a pasted reference list takes to become rows.
 * prepare() has to lay out the PDFs and pages before a download round. The paper's index is the
 * shared key: size, DOI and expected site are computed from it, so what a round asks for and what
 * is checked afterwards agree without stored results. Download rounds start from an emptied
 * folder, stop the clock before checking the files, then remove the folder.
 */
#include "listcases.h"

#include "engine/downloadengine.h"
#include "engine/readinglist.h"
#include "fixtures.h"
#include "logic/listrules.h"
#include "procstats.h"
#include "testmirror.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

namespace {
// 20 minutes bound a single transfer, the wait for the whole list and the wait for the script
// alike.
constexpr int listTimeoutMs = 20 * 60 * 1000;
constexpr qint64 bigBytes = 8 * fixtures::MiB;

QString siteRoot(const QString &root, const QString &site)
{
    return QDir(root).filePath(site + QStringLiteral("/www"));
}

// One copy of each PDF, which both sites serve; a link made for an earlier
// link's run is made again.
bool shareFiles(const QDir &root, const QString &site)
{
    const QString www = siteRoot(root.path(), site);
    // mkpath stops at www because this name must be a link, and QFile::link does not replace an
    // existing one, hence the removal first. The removal's result is ignored, as on a first run
    // there is nothing to remove.
    const QString files = QDir(www).filePath(QStringLiteral("files"));
    QFile::remove(files);
    return root.mkpath(www) && QFile::link(root.filePath(QStringLiteral("files")), files);
}

// Looks at the size and the first eight bytes, so a cut-off file or an error page fails; the bytes
// in between are not compared.
bool hasPdfOfSize(const QString &path, qint64 bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes && file.read(8) == "%PDF-1.7";
}

// A reference list as it is pasted: numbered references with "doi:", bare
// doi.org links and a BibTeX entry in turn, each tenth DOI given twice.
QString referenceList(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        const QString doi = QStringLiteral("10.5555/read.%1").arg(i);
        switch (i % 3) {
        case 0:
            text += QStringLiteral("[%1] Li W, Chen X. A study of reading, part %1. J. Bench. "
                                   "12(3), 345–356 (2019). doi:%2\n")
                        .arg(i + 1)
                        .arg(doi);
            break;
        case 1:
            text += QStringLiteral("%1. https://doi.org/%2\n").arg(i + 1).arg(doi);
            break;
        default:
            text += QStringLiteral("@article{ref%1,\n  title = {Part %1},\n  year = {2020},\n"
                                   "  doi = {%2}\n}\n")
                        .arg(i + 1)
                        .arg(doi);
        }
        // i = 9 gets its numbered entry and then this line, so ten DOIs are written eleven times
        // in all and the reader has to fold the repeat.
        if (i % 10 == 9)
            text += QStringLiteral("See also doi:%1.\n").arg(doi);
    }
    return text;
}
} // namespace

// Building the text here keeps that work out of the time read() measures.
ListCases::ListCases(const BenchConfig &config)
    : m_config(config), m_referenceList(referenceList(config.list.readDois))
{
}

int ListCases::missingOnA() const
{
    int missing = 0;
    for (int paper = 0; paper < papers(); ++paper)
        missing += isMissingOnA(paper);
    return missing;
}

// Both kinds spread along the list, not bunched at one end.
bool ListCases::isMissingOnA(int paper) const
{
    // The last paper of each step is missing. With 10 papers and 4 missing, step is 2 and papers
    // 1, 3, 5 and 7 match; paper 9 does too, but 9 / 2 = 4 is not below 4, so the count holds. The
    // configured count must not exceed papers(), which keeps step at 1 or more.
    const int step = papers() / qMax(1, m_config.list.missingOnA);
    return paper % step == step - 1 && paper / step < m_config.list.missingOnA;
}

bool ListCases::isBig(int paper) const
{
    // Takes the middle of each step, not its end: 40 papers with 4 big ones give 5, 15, 25 and 35,
    // clear of the missing 9, 19, 29 and 39 for the same count.
    const int step = papers() / qMax(1, m_config.list.bigPapers);
    return paper % step == step / 2 && paper / step < m_config.list.bigPapers;
}

// 389 shares no factor with 1024, so the small sizes differ for the first 1024 papers: a small
// paper 3 gets 1167 % 1024 = 143 KiB on top. A file saved under another small paper's name
// therefore fails the size check. The big papers share one size.
qint64 ListCases::bytesOf(int paper) const
{
    // 1 MiB and up to 1023 KiB more, no two alike.
    return isBig(paper) ? bigBytes : fixtures::MiB + (paper * 389 % 1024) * 1024;
}

QString ListCases::doi(int paper, int round) const
{
    return fixtures::articleDoi(QStringLiteral("list%1").arg(paper), round);
}

QStringList ListCases::dois(int round) const
{
    // Index order matters, as allSaved takes row N to be paper N.
    QStringList all;
    for (int paper = 0; paper < papers(); ++paper)
        all << doi(paper, round);
    return all;
}

bool ListCases::prepare()
{
    if (!TestMirror::trustTestAuthority())
        return false;
    const QDir root(m_config.root);
    if (!root.mkpath(QStringLiteral("files")) || !QDir().mkpath(m_config.work))
        return false;
    // The two lists run in parallel, and index 0 is site A, which the missing-page test below
    // relies on.
    const QStringList sites{QStringLiteral("a"), QStringLiteral("b")};
    const QStringList bases{m_config.baseUrl, m_config.list.secondBase};
    bool ok = true;
    for (const QString &site : sites)
        ok = ok && shareFiles(root, site);
    for (int paper = 0; ok && paper < papers(); ++paper) {
        const QString pdf = QStringLiteral("files/list%1.pdf").arg(paper);
        ok = fixtures::writePdf(root.filePath(pdf), bytesOf(paper));
        for (int site = 0; ok && site < sites.size(); ++site) {
            const QDir www(siteRoot(root.path(), sites[site]));
            // Leaving out A's page counts as success; B still gets one, so the paper can be
            // reached there.
            ok = (site == 0 && isMissingOnA(paper)) ||
                 fixtures::writeArticle(www.filePath(QStringLiteral("list%1.html").arg(paper)),
                                        bases[site] + pdf);
        }
    }
    return ok;
}

QString ListCases::freshFolder(const QString &tool, int round) const
{
    // Emptied first, so that a PDF left from an earlier run cannot pass for one of this round.
    QDir folder(QDir(m_config.work).filePath(QStringLiteral("%1-%2").arg(tool).arg(round)));
    folder.removeRecursively();
    folder.mkpath(QStringLiteral("."));
    return folder.path();
}

// Every paper whole under its DOI's name, as the script names them.
bool ListCases::allThere(const QString &folder, int round) const
{
    // Goes on after a bad file, so that one round names all the papers that went wrong.
    bool all = true;
    for (int paper = 0; paper < papers(); ++paper) {
        const QString path = QDir(folder).filePath(doiFileName(doi(paper, round)));
        if (!hasPdfOfSize(path, bytesOf(paper))) {
            qWarning("bench: %s is not the whole PDF", qPrintable(path));
            all = false;
        }
    }
    return all;
}

// Every row saved, and from site B exactly where site A lacks the paper.
bool ListCases::allSaved(const ReadingList &list, const QString &folder, int round) const
{
    // The row count is checked first, which keeps at(paper) below within range.
    bool all = list.rows().size() == papers() && allThere(folder, round);
    for (int paper = 0; all && paper < papers(); ++paper) {
        const ListRow &row = list.rows().at(paper);
        // mirror is compared as an index into the bases given to the list: 0 for A, 1 for B.
        if (row.state != RowState::Saved || row.mirror != (isMissingOnA(paper) ? 1 : 0)) {
            qWarning("bench: %s ended as %s from site %d", qPrintable(row.doi),
                     qPrintable(rowStateText(row)), row.mirror);
            all = false;
        }
    }
    return all;
}

Sample ListCases::program(int round)
{
    const QString folder = freshFolder(QStringLiteral("lintavo"), round);
    Sample sample;
    // The peak is reset and the baseline taken before the engine exists, so the sample's memory
    // includes the engine and the list as well as the transfers.
    procstats::resetPeak();
    const qint64 before = procstats::residentBytes();
    {
        // A fresh engine, as a new `lintavo --batch` has: no connection yet.
        DownloadEngine engine;
        engine.setTransferTimeout(listTimeoutMs);
        ReadingList list(&engine, {m_config.baseUrl, m_config.list.secondBase});
        list.setFolder(folder);
        list.add(dois(round), 0);
        QEventLoop loop;
        QObject::connect(&list, &ReadingList::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(listTimeoutMs, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        list.start();
        // If the list ended within start(), finished has already fired, and a quit() before exec()
        // has no effect: the loop would sit until the timer. After a timeout isRunning() is still
        // true and the sample fails.
        if (list.isRunning())
            loop.exec();
        sample.seconds = double(clock.nsecsElapsed()) / 1e9;
        sample.memory = procstats::peakBytes() - before;
        sample.ok = !list.isRunning() && allSaved(list, folder, round);
    }
    // Comes after the inner block, so the list and then its engine are gone before their folder
    // is.
    QDir(folder).removeRecursively();
    return sample;
}

Sample ListCases::script(int round, bool parallel)
{
    const QString folder =
        freshFolder(parallel ? QStringLiteral("xargs") : QStringLiteral("script"), round);
    const QString listFile = QDir(m_config.work).filePath(QStringLiteral("list.txt"));
    QProcess process;
    if (!prepareScript(process, folder, listFile, round))
        return {};
    const QString bash = QStringLiteral("bash");
    QElapsedTimer clock;
    clock.start();
    // xargs starts the script anew for each DOI, two at a time; the other way one script gets the
    // whole list as arguments.
    if (parallel)
        process.start(QStringLiteral("xargs"),
                      {QStringLiteral("-P"), QStringLiteral("2"), QStringLiteral("-n"),
                       QStringLiteral("1"), QStringLiteral("-a"), listFile, bash,
                       m_config.list.script});
    else
        process.start(bash, QStringList{m_config.list.script} + dois(round));
    const bool ended = process.waitForFinished(listTimeoutMs);
    Sample sample;
    sample.seconds = double(clock.nsecsElapsed()) / 1e9;
    // xargs exits non-zero when one of its calls fails, so the exit code covers both ways of
    // running.
    sample.ok = ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                allThere(folder, round);
    QDir(folder).removeRecursively();
    return sample;
}

// What the script is given: the sites, the authority and the folder, and
// for xargs the round's DOIs in a file, one a line.
bool ListCases::prepareScript(QProcess &process, const QString &folder, const QString &listFile,
                              int round) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("A"), m_config.baseUrl);
    environment.insert(QStringLiteral("B"), m_config.list.secondBase);
    environment.insert(QStringLiteral("CA"), m_config.authority);
    environment.insert(QStringLiteral("OUT"), folder);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QFile file(listFile);
    // write() may leave the lines in QFile's buffer; they reach the disk when file closes on
    // return, before the caller starts xargs.
    const QByteArray lines = dois(round).join(QLatin1Char('\n')).toUtf8() + '\n';
    return file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size();
}

Sample ListCases::read()
{
    DownloadEngine engine;
    Sample sample;
    QElapsedTimer clock;
    clock.start();
    const QStringList found = readDoiList(m_referenceList);
    ReadingList list(&engine, {m_config.baseUrl, m_config.list.secondBase});
    list.add(found, 0);
    sample.seconds = double(clock.nsecsElapsed()) / 1e9;
    // Both counts must equal the distinct DOIs, so a repeat that is not folded or a reference that
    // is missed fails the sample. The list is never started, so nothing is downloaded.
    sample.ok =
        found.size() == m_config.list.readDois && list.rows().size() == m_config.list.readDois;
    return sample;
}
