#pragma once

#include <QByteArray>
#include <QDebug>
#include <QString>
#include <QUrl>

// How much of one value the trace shows: enough to see what came, never a
// whole page copied into the desktop's log.
constexpr int tracedValueBytes = 1024;

// A value for the trace: its first tracedValueBytes bytes (of UTF-8, for
// text, cut between characters) and its whole length in bytes. It streams as
// the value itself does, followed by " …（共 N 字节）" when it was cut.
struct TracedBytes {
    QByteArray kept;
    qint64 total;
};
struct TracedText {
    QString kept;
    qint64 total;
    bool cut;
};

struct TracedUrl {
    QUrl url;
    TracedText text; // its text, when it was cut
};

TracedBytes traced(const QByteArray &value);
TracedText traced(const QString &value);
TracedUrl traced(const QUrl &value);

QDebug operator<<(QDebug debug, const TracedBytes &value);
QDebug operator<<(QDebug debug, const TracedText &value);
// As the URL itself streams, QUrl("…"), its text cut where it is long.
QDebug operator<<(QDebug debug, const TracedUrl &value);
