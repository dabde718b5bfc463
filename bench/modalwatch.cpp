/*
 * An application-wide event filter stamps the save dialog's first show and hide, the first network
 * request after that hide, and the first message box. Each moment is taken once, so reset() must
 * come before another run is timed. waitForBox() runs a local loop that the filter quits when a
 * box shows.
 */
#include "modalwatch.h"

#include "procstats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QTimer>

ModalWatch::ModalWatch()
{
    m_clock.start();
    qApp->installEventFilter(this);
}

ModalWatch::~ModalWatch()
{
    qApp->removeEventFilter(this);
}

void ModalWatch::reset()
{
    // -1 means not yet seen, which is what the filter tests. The clock, the request callback and
    // the box-closing choice outlive a reset.
    m_dialogAt = m_dialogWallMs = m_dialogClosedAt = m_requestAt = m_boxAt = -1;
    m_boxCpu = 0;
    m_boxText.clear();
}

bool ModalWatch::waitForBox(int timeoutMs)
{
    if (boxShown())
        return true;
    QEventLoop loop;
    // The loop is the receiver, so a timer outlasting it quits nothing.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    m_waiting = &loop;
    loop.exec();
    m_waiting = nullptr;
    return boxShown();
}

bool ModalWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && qobject_cast<QFileDialog *>(watched) &&
        m_dialogClosedAt < 0) {
        m_dialogClosedAt = now();
    }
    // A reply is made as its manager's child. m_requestAt is set before the callback runs, so a
    // further child does not call it again.
    if (event->type() == QEvent::ChildAdded && m_dialogClosedAt >= 0 && m_requestAt < 0 &&
        qobject_cast<QNetworkAccessManager *>(watched)) {
        m_requestAt = now(); // the reply for the PDF, being made
        if (m_onRequest)
            m_onRequest();
    }
    if (event->type() != QEvent::Show)
        return false;
    if (qobject_cast<QFileDialog *>(watched) && !dialogShown()) {
        m_dialogAt = now();
        m_dialogWallMs = QDateTime::currentMSecsSinceEpoch();
    } else if (auto *box = qobject_cast<QMessageBox *>(watched); box && !boxShown()) {
        m_boxAt = now();
        m_boxCpu = procstats::cpuSeconds();
        m_boxText = box->text();
        // The click waits for the event loop because the box is still being shown; with the box as
        // context, it is dropped if the box dies first.
        if (m_closesBoxes)
            QTimer::singleShot(0, box, [box] {
                if (!box->buttons().isEmpty())
                    box->buttons().first()->click();
            });
        if (m_waiting)
            m_waiting->quit();
    }
    return false;
}
