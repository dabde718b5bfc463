#pragma once

#include "systemtaskbar.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// The window's taskbar button during a download: the share of the PDF that
// came, paused while nothing comes, error while its failure is told,
// nothing otherwise; and a flash when a download ends behind other windows.
// Each download takes the button in turn: what an older one asks later is
// passed over.
class TaskbarButton : public QObject {
    Q_OBJECT

public:
    // Nothing came for this long: the download is shown as paused.
    static constexpr int stallMs = 3000;

    explicit TaskbarButton(QWidget *window);
    ~TaskbarButton() override;

    // A new download has the button from now on; its turn.
    int take();
    void progressed(int turn, qint64 received, qint64 total);
    void failed(int turn);
    void clear(int turn);
    // A download ends with a box: the button flashes unless the window is the active one.
    void ended();

    TaskbarMode mode() const { return m_mode; }
    int percent() const { return m_percent; }
    void setStallMs(int ms) { m_stall.setInterval(ms); }

signals:
    // `bySystem`: the system's taskbar took it.
    void changed(TaskbarMode mode, int percent, bool bySystem);
    void flashed();

private:
    void show(TaskbarMode mode, int percent);
    void stalled();

    QPointer<QWidget> m_window;
    SystemTaskbar m_system;
    QTimer m_stall;
    int m_turn = 0;
    TaskbarMode m_mode = TaskbarMode::None;
    int m_percent = 0;
    qint64 m_received = 0;
};
