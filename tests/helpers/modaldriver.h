#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QDialog;
class QFileDialog;

// One modal widget the driver met and answered.
struct SeenModal {
    // "information", "warning", "critical", "question", "save dialog" or "site setup"
    QString kind;
    QString title;
    // A box's text; a save dialog's suggested file name; the site set-up's
    // three addresses as it opened, one a line.
    QString text;
    QStringList buttons; // a box's standard buttons, e.g. "Ok", "Yes"
    // A box's informative text, under its text: why it failed, where it saved.
    // Not compared by ==, which says whether it is the same box.
    QString informative = {};
    // A second button's text beside the box's own (e.g. another site to
    // try), empty when there is none; not compared by == either.
    QString choice = {};
    QStringList choices = {}; // every button beside the box's own, in order
};
Q_DECLARE_METATYPE(SeenModal)

bool operator==(const SeenModal &a, const SeenModal &b);
// Lets QCOMPARE print a modal that differs.
char *toString(const SeenModal &modal);

// Answers the program's modal boxes and dialogs as a person would: a box is
// closed with its own button (its second one, a choice, when asked to); a question gets the next
// queued answer, Yes when none is queued (the person who closed the window meant it); a save dialog
// gets the next queued answer (a path, or a cancel when none is queued), and the dialog's own
// "replace the file?" question gets Yes; the site set-up gets the next queued sites typed in and
// saved, or a cancel when none is queued or the sites cannot be saved.
class ModalDriver : public QObject {
public:
    ModalDriver();

    void answerSaveDialog(const QString &path);
    void cancelSaveDialog();
    void answerQuestion(QMessageBox::StandardButton button) { m_questionAnswers.push_back(button); }
    // An empty list cancels.
    void answerSiteSetup(const QStringList &sites) { m_siteAnswers.push_back(sites); }
    // The next box that offers a choice beside its own button is answered
    // with the choice of that text, the first one when none is given.
    void takeNextChoice(const QString &text = QString()) { m_choicesToTake.push_back(text); }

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
    QList<SeenModal> boxes() const; // seen modals other than the save dialog and the site set-up
    QStringList suggestedNames() const;
    // Spins the event loop until `count` modals were answered.
    bool waitForModals(int count, int timeoutMs = 30000);
    bool waitForBoxes(int count, int timeoutMs = 30000);

private:
    void poll();
    bool holding(QWidget *modal);
    void answerBox(QMessageBox *box);
    void answerDialog(QFileDialog *dialog);
    void answerSiteSetup(QDialog *dialog);

    QTimer m_timer;
    QList<SeenModal> m_seen;
    std::deque<QString> m_answers; // empty string: cancel
    std::deque<QMessageBox::StandardButton> m_questionAnswers;
    std::deque<QStringList> m_siteAnswers;
    std::deque<QString> m_choicesToTake;
    std::function<void()> m_beforeAnswer;
    QPointer<QWidget> m_answered; // a dialog whose answer is on its way
    bool m_leaveDialogs = false;
    int m_holdMs = 0;
    int m_dialogHoldMs = 0;
    QPointer<QWidget> m_held; // the modal being held open, since m_heldSince
    QElapsedTimer m_heldSince;
};
