#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QEventLoop;

// When the program's save dialog and message boxes appear: the moment each
// is shown, on the bench's monotonic clock and on the wall clock (which is
// what the server's log uses).
class ModalWatch : public QObject {
public:
    ModalWatch();
    ~ModalWatch() override;

    void reset();
    // Answers each box with its first button, where no helper does.
    void setClosesBoxes(bool closes) { m_closesBoxes = closes; }
    // Runs the event loop, as the program's own would run, until a box is
    // shown; false when none came in time.
    bool waitForBox(int timeoutMs);
    qint64 now() const { return m_clock.nsecsElapsed(); }
    // Called when the PDF's request is made, once the save dialog has closed.
    void setOnRequest(std::function<void()> call) { m_onRequest = std::move(call); }

    bool dialogShown() const { return m_dialogAt >= 0; }
    bool boxShown() const { return m_boxAt >= 0; }
    qint64 dialogAt() const { return m_dialogAt; } // ns on now()'s clock
    qint64 dialogWallMs() const { return m_dialogWallMs; }
    qint64 dialogClosedAt() const { return m_dialogClosedAt; }
    qint64 requestAt() const { return m_requestAt; } // the first request after it
    qint64 boxAt() const { return m_boxAt; }
    double boxCpuSeconds() const { return m_boxCpu; }
    QString boxText() const { return m_boxText; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer m_clock;
    qint64 m_dialogAt = -1;
    qint64 m_dialogWallMs = -1;
    qint64 m_dialogClosedAt = -1;
    qint64 m_requestAt = -1;
    std::function<void()> m_onRequest;
    qint64 m_boxAt = -1;
    double m_boxCpu = 0;
    QString m_boxText;
    QEventLoop *m_waiting = nullptr;
    bool m_closesBoxes = false;
};
