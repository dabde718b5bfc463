/*
 * Copies byte ranges between two files on a worker thread and reports to the object's own thread.
 * start() runs copyAll() on the worker, which posts progress and the result back as queued calls,
 * so signals are emitted and m_running is cleared in the object's thread alone. The destructor
 * sets the atomic m_stop and waits, which keeps the members the worker reads alive until it ends.
 */
#include "backgroundcopy.h"

#include "failurecause.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QThread>

namespace {
constexpr qint64 pieceBytes = 1024 * 1024;
constexpr qint64 reportMs = 50;
} // namespace

BackgroundCopy::BackgroundCopy(const QString &source, const QString &target,
                               const QVector<Range> &ranges, QObject *parent)
    : QObject(parent), m_source(source), m_target(target), m_ranges(ranges)
{
    for (const Range &range : ranges)
        m_total += range.to - range.from;
}

BackgroundCopy::~BackgroundCopy()
{
    m_stop = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundCopy::start()
{
    m_running = true;
    m_thread = QThread::create([this] {
        const std::optional<Failure> failure = copyAll();
        QMetaObject::invokeMethod(
            this,
            [this, failure] {
                m_running = false;
                emit done(failure);
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

std::optional<Failure> BackgroundCopy::copyAll()
{
    QFile source(m_source), target(m_target);
    if (!source.open(QIODevice::ReadOnly))
        return fileFailure(lastSystemError(), source.errorString());
    // Its own handle on the target, which the transfer writes elsewhere meanwhile.
    if (!target.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return fileFailure(lastSystemError(), target.errorString());
    qint64 copied = 0;
    QElapsedTimer sinceReport;
    sinceReport.start();
    for (const Range &range : m_ranges) {
        for (qint64 at = range.from; at < range.to; at += pieceBytes) {
            // Checked once a piece, so a waiting destructor is held up by one piece at most.
            if (m_stop)
                return Failure{FailureKind::Stopped, 0, 0, QStringLiteral("copy stopped")};
            // The last piece is what remains: a range of 2,500,000 bytes goes as 1,048,576 twice,
            // then 402,848.
            const qint64 size = qMin(pieceBytes, range.to - at);
            if (!source.seek(at))
                return fileFailure(lastSystemError(), source.errorString());
            const QByteArray piece = source.read(size);
            // A short read is a failure too: the source must hold every byte of its ranges.
            if (piece.size() != size)
                return fileFailure(lastSystemError(), source.errorString());
            if (!target.seek(at) || target.write(piece) != size)
                return fileFailure(lastSystemError(), target.errorString());
            copied += size;
            if (sinceReport.elapsed() >= reportMs) {
                sinceReport.restart();
                QMetaObject::invokeMethod(
                    this, [this, copied] { emit progressed(copied, m_total); },
                    Qt::QueuedConnection);
            }
        }
    }
    // Closed and checked before the source is removed, so that an error found at closing still
    // leaves the original bytes.
    target.close();
    if (target.error() != QFileDevice::NoError)
        return fileFailure(lastSystemError(), target.errorString());
    source.close();
    source.remove(); // what is left of it goes with its owner
    return std::nullopt;
}
