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
// the value itself does, followed by " …（共 N 字节）" when it was cut. The
// password of every address in it is masked ("https://u:***@host/", also
// where the page writes "@" or "/" as a character reference), and so is what
// may begin one where the value was cut: the desktop's log keeps the trace.
struct TracedBytes {
    QByteArray kept;
    qint64 total;
    bool cut;
};
struct TracedText {
    QString kept;
    qint64 total;
    bool cut;
};

struct TracedUrl {
    TracedText text;
};

// The text with the password in each "//user:password@" masked as "***";
// `cut`: the text was cut short, and a "//user:…" at its end is masked too.
QString maskedPasswords(const QString &text, bool cut = false);

TracedBytes traced(const QByteArray &value);
TracedText traced(const QString &value);
TracedUrl traced(const QUrl &value);

QDebug operator<<(QDebug debug, const TracedBytes &value);
QDebug operator<<(QDebug debug, const TracedText &value);
// As the URL itself streams, QUrl("…"), its text cut where it is long and
// its password masked rather than left out.
QDebug operator<<(QDebug debug, const TracedUrl &value);
