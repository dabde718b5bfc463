#pragma once

#include "logic/failure.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <optional>

class QThread;

// Byte ranges of one file copied to the same offsets of another, in a
// thread of their own: a part file moved onto another disk copies what has
// arrived, hundreds of MiB perhaps, while the window stays responsive and
// the transfer goes on writing elsewhere in the target. Once every range is
// in, the source is removed there too: freeing a large file's blocks holds
// the thread that does it for tens of milliseconds.
class BackgroundCopy : public QObject {
    Q_OBJECT

public:
    struct Range {
        qint64 from = 0;
        qint64 to = 0; // the bytes from..to-1
    };
    BackgroundCopy(const QString &source, const QString &target, const QVector<Range> &ranges,
                   QObject *parent);
    // Waits for the thread, which stops at its next piece.
    ~BackgroundCopy() override;

    void start();
    bool isRunning() const { return m_running; }
    qint64 total() const { return m_total; }

signals:
    // At most every 50 ms while it copies, in this object's thread.
    void progressed(qint64 copied, qint64 total);
    // Every range is in the target, or why not.
    void done(const std::optional<Failure> &failure);

private:
    std::optional<Failure> copyAll();

    QString m_source;
    QString m_target;
    QVector<Range> m_ranges;
    qint64 m_total = 0;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
};
