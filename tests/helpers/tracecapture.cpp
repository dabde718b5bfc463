#include "tracecapture.h"

#include <QLoggingCategory>
#include <QMutex>

#include <cstdio>

namespace {
QMutex linesMutex;
QStringList recorded;

void record(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        return;
    QMutexLocker lock(&linesMutex);
    recorded << message;
    static const bool show = qEnvironmentVariableIsSet("LINTAVO_SHOW_TRACE");
    if (show)
        fprintf(stderr, "trace: %s\n", qPrintable(message));
}
} // namespace

TraceCapture::TraceCapture() : m_wasEnabled(QLoggingCategory::defaultCategory()->isDebugEnabled())
{
    {
        QMutexLocker lock(&linesMutex);
        recorded.clear();
    }
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, true);
    m_previous = qInstallMessageHandler(record);
}

TraceCapture::~TraceCapture()
{
    qInstallMessageHandler(m_previous);
    QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, m_wasEnabled);
}

QStringList TraceCapture::lines() const
{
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
