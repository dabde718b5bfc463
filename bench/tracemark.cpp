/*
 * Stamps the first Qt message that contains a given text, by a message handler installed for the
 * mark's lifetime.
 */
#include "tracemark.h"

#include "modalwatch.h"

namespace {
// The handler is one for the process: the mark in force, if any.
std::atomic<TraceMark *> current{nullptr};
// The static handler has no object to ask, so the handler it forwards to is kept here too.
std::atomic<QtMessageHandler> previous{nullptr};
} // namespace

TraceMark::TraceMark(const ModalWatch &watch, QString text)
    : m_watch(watch), m_text(std::move(text))
{
    current = this;
    m_previous = qInstallMessageHandler(&TraceMark::handle);
    previous = m_previous;
}

TraceMark::~TraceMark()
{
    qInstallMessageHandler(m_previous);
    current = nullptr;
}

void TraceMark::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    TraceMark *mark = current;
    // A negative m_at means no match yet, so later matches leave the first time alone.
    if (mark && mark->m_at < 0 && message.contains(mark->m_text))
        mark->m_at = mark->m_watch.now();
    if (QtMessageHandler forward = previous)
        forward(type, context, message);
}
