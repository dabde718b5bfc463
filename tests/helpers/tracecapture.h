#pragma once

#include <QStringList>
#include <QtGlobal>

// Records the program's debug trace, one entry per line, for as long as it
// lives; nothing is printed unless LINTAVO_SHOW_TRACE is set. One made with
// `recording` false leaves the trace alone and has no lines.
class TraceCapture {
public:
    explicit TraceCapture(bool recording = true);
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const;
    // Lines that start with the given label.
    QStringList startingWith(const QString &label) const;

private:
    bool m_recording;
    QtMessageHandler m_previous = nullptr;
};
