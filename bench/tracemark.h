#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

class ModalWatch;

// Notes when the program's trace first writes a line containing a text, on
// the watch's clock, while it lives; every line still goes where it went.
class TraceMark {
public:
    TraceMark(const ModalWatch &watch, QString text);
    ~TraceMark();
    TraceMark(const TraceMark &) = delete;
    TraceMark &operator=(const TraceMark &) = delete;

    qint64 at() const { return m_at; } // -1 until the line came

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message);

    const ModalWatch &m_watch;
    const QString m_text;
    std::atomic<qint64> m_at{-1};
    QtMessageHandler m_previous = nullptr;
};
