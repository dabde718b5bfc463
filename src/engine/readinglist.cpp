/*
 * Works through a list of papers, a few at a time per mirror, and keeps the list in a file as it
 * changes. schedule() picks waiting rows, startRow() makes a download for each, and paperEnded()
 * writes the outcome into the row and calls schedule() again until nothing is left to start.
 * m_running ties each download to its row by index, so rows may be appended while papers run but
 * not removed or reordered. The row's state is what decides whether it is picked again.
 */
#include "readinglist.h"

#include "liststore.h"
#include "logic/filename.h"
#include "logic/listrules.h"
#include "logic/pdfcheck.h"
#include "paperdownload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
// A burst of row changes is kept once.
constexpr int storeDelayMs = 250;

// The ends of a file read to tell whether it is a whole PDF.
constexpr qint64 tailReadSize = 64 * 1024;

// Reads only the two ends, so a large file costs little; a file damaged in the middle still
// passes. A missing path, a folder or an unreadable file counts as not whole.
bool isWholePdfFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    if (!looksLikePdf(file.read(pdfHeadSize)))
        return false;
    // A file of 100000 bytes is read from 34464 on; one shorter than the block is read from 0, as
    // the offset may not go negative.
    file.seek(qMax<qint64>(0, file.size() - tailReadSize));
    PdfTail tail;
    tail.append(file.read(tailReadSize));
    return endsLikePdf(tail.bytes());
}

// Where the file system ignores case, two names differing only in case are one file, and two rows
// must not share it.
Qt::CaseSensitivity pathCase()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}
} // namespace

ReadingList::ReadingList(DownloadEngine *engine, QStringList mirrors, QObject *parent)
    : QObject(parent), m_engine(engine), m_mirrors(std::move(mirrors))
{
    m_storeSoon.setSingleShot(true);
    // Each change starts the interval again, so the file is written once 250 ms have passed
    // without another.
    m_storeSoon.setInterval(storeDelayMs);
    connect(&m_storeSoon, &QTimer::timeout, this, &ReadingList::store);
}

ReadingList::~ReadingList()
{
    // What runs is cut off as by a kill: it waits again in the kept list.
    const QList<PaperDownload *> running = m_running.keys();
    for (PaperDownload *paper : running) {
        // Disconnected first, or the end of this paper would reach paperEnded() and start further
        // rows during destruction.
        paper->disconnect(this);
        paper->stop();
        ListRow &row = m_list.rows[m_running.value(paper)];
        if (!paper->saved())
            row.state = RowState::Waiting;
    }
    // Written directly, as the timer will not fire any more.
    store();
}

void ReadingList::add(const QStringList &dois, int firstMirror)
{
    for (const QString &doi : dois) {
        // DOIs do not depend on case: 10.1000/ABC and 10.1000/abc become one row, in the spelling
        // that came first.
        const QString key = doi.toCaseFolded();
        if (m_dois.contains(key))
            continue;
        m_dois.insert(key);
        ListRow row;
        row.doi = doi;
        row.firstMirror = firstMirror;
        row.mirror = firstMirror;
        m_list.rows << row;
    }
    emit rowsReset();
    m_storeSoon.start();
}

// Needs an idle list, since m_running holds indexes into the rows removed here. The folder and the
// naming stay.
void ReadingList::clear()
{
    m_list.rows.clear();
    m_dois.clear();
    emit rowsReset();
    m_storeSoon.start();
}

// Rows name their mirror by its index in this list, so a new order sends them to other addresses.
// The mirrors are not part of the stored list.
void ReadingList::setMirrors(const QStringList &mirrors)
{
    m_mirrors = mirrors;
}

void ReadingList::setFolder(const QString &folder)
{
    m_list.folder = folder;
    m_storeSoon.start();
}

void ReadingList::setNaming(ListNaming naming)
{
    m_list.naming = naming;
    m_storeSoon.start();
}

ListSnapshot ReadingList::snapshot() const
{
    return m_list;
}

void ReadingList::restore(const ListSnapshot &list)
{
    m_list = list;
    m_dois.clear();
    for (const ListRow &row : m_list.rows)
        m_dois.insert(row.doi.toCaseFolded());
    emit rowsReset();
}

void ReadingList::keepIn(const QString &file)
{
    m_stateFile = file;
}

int ReadingList::count(RowState state) const
{
    return int(std::count_if(m_list.rows.cbegin(), m_list.rows.cend(),
                             [state](const ListRow &row) { return row.state == state; }));
}

void ReadingList::start()
{
    schedule();
    if (m_running.isEmpty())
        emit finished();
}

void ReadingList::retryFailed(int firstMirror)
{
    for (int i = 0; i < m_list.rows.size(); ++i) {
        ListRow &row = m_list.rows[i];
        if (row.state != RowState::Failed)
            continue;
        // Only the DOI and the path are carried over; the count of mirrors tried starts again from
        // 0.
        row = ListRow{row.doi, RowState::Waiting, firstMirror, 0, firstMirror, row.path, -1, {}};
        emit rowChanged(i);
    }
    start();
}

// The flag keeps paperEnded() from filling the freed places and from emitting finished() for each
// paper. It covers only ends reported from within paper->stop(), as it is cleared right after the
// loop.
void ReadingList::stop()
{
    m_stopping = true;
    // A copy, because paperEnded() takes papers out of m_running while the loop goes on.
    const QList<PaperDownload *> running = m_running.keys();
    for (PaperDownload *paper : running)
        paper->stop();
    m_stopping = false;
    store();
    emit finished();
}

void ReadingList::schedule()
{
    for (;;) {
        QVector<WaitingRow> waiting;
        // One entry for each row, so that positions are row indexes: a saved row, then rows
        // waiting for mirrors 1 and 0, give -1, 1, 0.
        for (const ListRow &row : qAsConst(m_list.rows))
            waiting << WaitingRow{row.state == RowState::Waiting ? row.mirror : -1};
        QVector<int> runningPerMirror(m_mirrors.size(), 0);
        for (int row : qAsConst(m_running))
            ++runningPerMirror[m_list.rows[row].mirror];
        const QVector<int> starts = rowsToStart(waiting, runningPerMirror, papersPerMirror);
        if (starts.isEmpty())
            return;
        // A row found already there takes no place: the next round fills it.
        for (int row : starts)
            startRow(row);
    }
}

void ReadingList::startRow(int index)
{
    ListRow &row = m_list.rows[index];
    row.percent = -1;
    if (m_list.naming == ListNaming::ByDoi && !preparePath(row)) {
        changed(index);
        return;
    }
    PaperDownload::Order order;
    order.doi = row.doi;
    order.mirrors = m_mirrors;
    order.firstMirror = row.mirror;
    order.path = m_list.naming == ListNaming::ByDoi ? row.path : QString();
    // Named by the link, the PDF waits for its name, to be left alone when
    // the folder has it already.
    order.earlyStart = false;
    auto *paper = new PaperDownload(m_engine, order, this);
    row.state = RowState::AskingPage;
    // The handlers keep the index, not the reference: add() may append meanwhile and move the rows
    // in memory.
    connect(paper, &PaperDownload::linkFound, this, [this, index] {
        m_list.rows[index].state = RowState::Downloading;
        changed(index);
    });
    connect(paper, &PaperDownload::pathNeeded, this,
            [this, index, paper](const QString &name) { pathNeeded(index, paper, name); });
    connect(paper, &PaperDownload::progress, this, [this, index](qint64 received, qint64 total) {
        // Rounded down, 999 of 1000 bytes are 99; without a stated length the percentage stays at
        // -1.
        const int percent = total > 0 ? int(received * 100 / total) : -1;
        if (percent == m_list.rows[index].percent)
            return;
        m_list.rows[index].percent = percent;
        // Not changed(): progress alone does not cause the list to be written.
        emit rowChanged(index);
    });
    connect(paper, &PaperDownload::finished, this, [this, paper] { paperEnded(paper); });
    // Entered before start(), so that an end reported from within it finds its row; take() on an
    // unknown paper would give row 0.
    m_running.insert(paper, index);
    changed(index);
    paper->start();
}

// By the DOI, the name is known before anything is asked, and so is
// whether the folder has the paper.
bool ReadingList::preparePath(ListRow &row)
{
    // The row must be an element of m_list.rows itself, not a copy, for this to give its index.
    const int index = int(&row - m_list.rows.data());
    // A path given earlier is kept, so the next mirror or a retry writes to the same name.
    if (row.path.isEmpty())
        row.path = pathFor(doiFileName(row.doi), index);
    if (!isWholePdfFile(row.path))
        return true;
    row.state = RowState::AlreadyThere;
    return false;
}

// A name not given to another row, and free or holding a whole PDF (this
// paper, saved before): a file of another kind there is never replaced.
QString ReadingList::pathFor(const QString &name, int index) const
{
    const QDir folder(m_list.folder);
    const auto taken = [&](const QString &candidate) {
        const QString path = folder.filePath(candidate);
        for (int i = 0; i < m_list.rows.size(); ++i) {
            if (i != index && m_list.rows[i].path.compare(path, pathCase()) == 0)
                return true;
        }
        const QFileInfo there(path);
        // exists() follows links and is false for one whose target is gone, so the link itself is
        // tested too.
        return (there.exists() || there.isSymLink()) && !isWholePdfFile(path);
    };
    return folder.filePath(uniqueFileName(name, taken));
}

void ReadingList::pathNeeded(int index, PaperDownload *paper, const QString &suggestedName)
{
    ListRow &row = m_list.rows[index];
    row.path = pathFor(safeFileName(suggestedName), index);
    if (!isWholePdfFile(row.path)) {
        paper->setPath(row.path);
        changed(index);
        return;
    }
    // The paper is taken out and disconnected before stop(), so its end does not reach
    // paperEnded(), which would overwrite this state. It is deleted later because its own signal
    // is still being delivered.
    row.state = RowState::AlreadyThere;
    m_running.remove(paper);
    paper->disconnect(this);
    paper->stop();
    paper->deleteLater();
    changed(index);
    schedule();
    if (m_running.isEmpty())
        emit finished();
}

void ReadingList::paperEnded(PaperDownload *paper)
{
    // Taken out first, so that schedule() below counts its place on the mirror as free.
    const int index = m_running.take(paper);
    paper->deleteLater();
    ListRow &row = m_list.rows[index];
    if (paper->saved()) {
        row.state = RowState::Saved;
        row.mirror = paper->mirror();
        row.path = paper->path();
        row.percent = 100;
    } else if (m_stopping && paper->failure().kind == FailureKind::Stopped) {
        // The mirror and the count of tries stay, so the next start() asks the same mirror again.
        row.state = RowState::Waiting;
    } else {
        rowFailed(row, paper->failure());
    }
    changed(index);
    if (m_stopping)
        return;
    schedule();
    if (m_running.isEmpty())
        emit finished();
}

void ReadingList::rowFailed(ListRow &row, const Failure &failure)
{
    row.failure = failure;
    // Only failures that another mirror may cure move the row on. It waits with the failure noted,
    // and becomes Failed once mirrorInTurn() has no mirror left; other failures end it at once.
    if (mayBeOnAnotherMirror(failure)) {
        ++row.tried;
        const std::optional<int> next =
            mirrorInTurn(row.firstMirror, row.tried, int(m_mirrors.size()));
        if (next) {
            row.mirror = *next;
            row.state = RowState::Waiting;
            return;
        }
    }
    row.state = RowState::Failed;
}

void ReadingList::changed(int row)
{
    emit rowChanged(row);
    m_storeSoon.start();
}

void ReadingList::store()
{
    // A direct call also covers the changes the timer was waiting to write.
    m_storeSoon.stop();
    if (!m_stateFile.isEmpty())
        storeList(m_stateFile, m_list);
}
