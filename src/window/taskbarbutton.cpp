#include "taskbarbutton.h"

#include "logic/progress.h"

#include <QApplication>
#include <QWidget>

TaskbarButton::TaskbarButton(QWidget *window) : QObject(window), m_window(window), m_system(window)
{
    m_stall.setSingleShot(true);
    m_stall.setInterval(stallMs);
    connect(&m_stall, &QTimer::timeout, this, &TaskbarButton::stalled);
}

TaskbarButton::~TaskbarButton() = default;

int TaskbarButton::take()
{
    m_received = 0;
    show(TaskbarMode::None, 0);
    return ++m_turn;
}

void TaskbarButton::progressed(int turn, qint64 received, qint64 total)
{
    if (turn != m_turn || m_mode == TaskbarMode::Error)
        return;
    const bool more = received > m_received;
    m_received = qMax(received, m_received);
    if (more || m_mode == TaskbarMode::None)
        m_stall.start();
    if (!more && m_mode == TaskbarMode::Paused)
        return;
    const qint64 percent = progressPercent(received, total);
    // 100 waits, as on the bar, for the proof that the answer is the paper.
    if (percent < 0)
        show(TaskbarMode::Indeterminate, 0);
    else
        show(TaskbarMode::Normal, int(qMin<qint64>(percent, 99)));
}

void TaskbarButton::failed(int turn)
{
    if (turn != m_turn)
        return;
    m_stall.stop();
    show(TaskbarMode::Error, m_percent);
}

void TaskbarButton::clear(int turn)
{
    if (turn != m_turn)
        return;
    m_stall.stop();
    show(TaskbarMode::None, 0);
}

void TaskbarButton::ended()
{
    if (!m_window || m_window->isActiveWindow())
        return;
    QApplication::alert(m_window);
    emit flashed();
}

void TaskbarButton::stalled()
{
    if (m_mode == TaskbarMode::Normal || m_mode == TaskbarMode::Indeterminate)
        show(TaskbarMode::Paused, m_percent);
}

void TaskbarButton::show(TaskbarMode mode, int percent)
{
    if (mode == m_mode && percent == m_percent)
        return;
    m_mode = mode;
    m_percent = percent;
    emit changed(mode, percent, m_system.show(mode, percent));
}
