/*
 * Collects the program's trace messages in one process-wide list while a recording capture exists.
 * The constructor empties that list, switches the category on through a filter and then routes
 * Qt's messages to record(); the destructor puts the earlier handler and filter back. Every access
 * to the list takes the mutex, since messages may come from any thread.
 */
#include "tracecapture.h"

#include "trace.h"

#include <QLoggingCategory>
#include <QMutex>

#include <cstdio>

namespace {
QMutex linesMutex;
QStringList recorded;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages of other types or categories are dropped here, not passed to the earlier handler.
    if (type != QtDebugMsg || qstrcmp(context.category, lintavoTrace().categoryName()) != 0)
        return;
    QMutexLocker lock(&linesMutex);
    recorded << message;
    static const bool show = qEnvironmentVariableIsSet("LINTAVO_SHOW_TRACE");
    if (show)
        fprintf(stderr, "trace: %s\n", qPrintable(message));
}

QLoggingCategory::CategoryFilter previousFilter = nullptr;

// The trace is on while it is recorded, whatever the logging rules say. Runs
// under the logging registry's lock: it must not touch a category itself.
void enableTrace(QLoggingCategory *category)
{
    // installFilter() runs this over the known categories before it returns, so previousFilter is
    // still null on the first pass.
    if (previousFilter)
        previousFilter(category);
    if (qstrcmp(category->categoryName(), "lintavo") == 0)
        category->setEnabled(QtDebugMsg, true);
}
} // namespace

TraceCapture::TraceCapture(bool recording) : m_recording(recording)
{
    if (!m_recording)
        return;
    {
        QMutexLocker lock(&linesMutex);
        recorded.clear();
    }
    previousFilter = QLoggingCategory::installFilter(enableTrace);
    m_previous = qInstallMessageHandler(record);
}

TraceCapture::~TraceCapture()
{
    if (!m_recording)
        return;
    qInstallMessageHandler(m_previous);
    QLoggingCategory::installFilter(previousFilter);
}

QStringList TraceCapture::lines() const
{
    if (!m_recording)
        return {};
    QMutexLocker lock(&linesMutex);
    return recorded;
}

bool TraceCapture::contains(const QString &line) const
{
    return lines().contains(line);
}

QStringList TraceCapture::startingWith(const QString &label) const
{
    QStringList matching;
    for (const QString &line : lines())
        if (line.startsWith(label))
            matching << line;
    return matching;
}
