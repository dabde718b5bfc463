#pragma once

#include <QStringList>
#include <QtGlobal>

// Records the program's debug trace, one entry per line, for as long as it
// lives; nothing is printed unless LINTAVO_SHOW_TRACE is set.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    QStringList lines() const;
    bool contains(const QString &line) const;
    // Lines that start with the given label.
    QStringList startingWith(const QString &label) const;

private:
    QtMessageHandler m_previous;
};
