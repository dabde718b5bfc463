#pragma once

#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QFileDialog;
class QMessageBox;

// One modal widget the driver met and answered.
struct SeenModal {
    QString kind; // "information", "warning", "critical", "question" or "save dialog"
    QString title;
    QString text;        // a box's text; a save dialog's suggested file name
    QStringList buttons; // a box's standard buttons, e.g. "Ok", "Yes"
};
Q_DECLARE_METATYPE(SeenModal)

bool operator==(const SeenModal &a, const SeenModal &b);
// Lets QCOMPARE print a modal that differs.
char *toString(const SeenModal &modal);

// Answers the program's modal boxes and save dialogs as a person would: a box
// is closed with its only button, a save dialog gets the next queued answer
// (a path, or a cancel when none is queued), and the dialog's own "replace
// the file?" question gets Yes.
class ModalDriver : public QObject {
public:
    ModalDriver();

    void answerSaveDialog(const QString &path);
    void cancelSaveDialog();

    // Leaves save dialogs to the test: the platform's own dialog is no
    // widget to fill in, and rejecting its stand-in would cancel it.
    void leaveSaveDialogs() { m_leaveDialogs = true; }

    // Leaves each box open this long before answering it, as a person reading it would.
    void holdBoxes(int ms) { m_holdMs = ms; }
    // Leaves each save dialog open this long before answering it, as a person choosing a folder.
    void holdSaveDialogs(int ms) { m_dialogHoldMs = ms; }

    // Runs just before each modal is answered, to look at the window meanwhile.
    void setBeforeAnswer(std::function<void()> look) { m_beforeAnswer = std::move(look); }

    const QList<SeenModal> &seen() const { return m_seen; }
    QList<SeenModal> boxes() const; // seen modals other than save dialogs
    QStringList suggestedNames() const;
    // Spins the event loop until `count` modals were answered.
    bool waitForModals(int count, int timeoutMs = 30000);
    bool waitForBoxes(int count, int timeoutMs = 30000);

private:
    void poll();
    bool holding(QWidget *modal);
    void answerBox(QMessageBox *box);
    void answerDialog(QFileDialog *dialog);

    QTimer m_timer;
    QList<SeenModal> m_seen;
    std::deque<QString> m_answers; // empty string: cancel
    std::function<void()> m_beforeAnswer;
    QPointer<QWidget> m_answered; // a dialog whose answer is on its way
    bool m_leaveDialogs = false;
    int m_holdMs = 0;
    int m_dialogHoldMs = 0;
    QPointer<QWidget> m_held; // the modal being held open, since m_heldSince
    QElapsedTimer m_heldSince;
};
