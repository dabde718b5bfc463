/*
 * A repeating timer looks for the application's active modal widget and answers it by its type, so
 * the program's dialogs close while the test's own code waits behind them. Tests queue answers
 * before a modal opens; answering one takes the front of the matching queue and appends a record
 * to m_seen, which the lists and waits read. m_answered marks a modal whose answer has been given
 * but which may still be up, so that later polls pass it by.
 */
#include "modaldriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaEnum>
#include <QPushButton>
#include <QTest>

namespace {
QString kindOf(const QMessageBox *box)
{
    switch (box->icon()) {
    case QMessageBox::Information:
        return QStringLiteral("information");
    case QMessageBox::Warning:
        return QStringLiteral("warning");
    case QMessageBox::Critical:
        return QStringLiteral("critical");
    case QMessageBox::Question:
        return QStringLiteral("question");
    default:
        return QStringLiteral("none");
    }
}

// Buttons the box made from plain text have no standard value and are left out here; choicesOf
// collects those instead. The order is that of buttons(), and == on SeenModal depends on it.
QStringList standardButtonNames(const QMessageBox *box)
{
    const QMetaObject &meta = QMessageBox::staticMetaObject;
    const QMetaEnum names = meta.enumerator(meta.indexOfEnumerator("StandardButtons"));
    QStringList result;
    for (QAbstractButton *button : box->buttons())
        if (box->standardButton(button) != QMessageBox::NoButton)
            result << QString::fromLatin1(names.valueToKey(box->standardButton(button)));
    return result;
}

// The buttons beside the box's own standard one.
QList<QAbstractButton *> choicesOf(const QMessageBox *box)
{
    QList<QAbstractButton *> choices;
    for (QAbstractButton *button : box->buttons())
        if (box->standardButton(button) == QMessageBox::NoButton)
            choices << button;
    return choices;
}

// Empty text matches the first choice. With no match the result is null, which answerBox takes as
// a sign to leave the request queued.
QAbstractButton *choiceNamed(const QList<QAbstractButton *> &choices, const QString &text)
{
    for (QAbstractButton *button : choices)
        if (text.isEmpty() || button->text() == text)
            return button;
    return nullptr;
}
} // namespace

bool operator==(const SeenModal &a, const SeenModal &b)
{
    return a.kind == b.kind && a.title == b.title && a.text == b.text && a.buttons == b.buttons;
}

char *toString(const SeenModal &modal)
{
    // The informative text is printed although == ignores it, so two modals may print differently
    // and still compare equal.
    const QStringList parts{modal.kind, modal.title, modal.text,
                            modal.buttons.join(QLatin1Char(',')), modal.informative};
    return QTest::toString(parts.join(QLatin1Char('|')));
}

ModalDriver::ModalDriver()
{
    // The timer also fires inside the event loop that a modal's exec() runs, which is how a box
    // gets answered while its caller is blocked.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
    m_timer.start();
}

void ModalDriver::answerSaveDialog(const QString &path)
{
    m_answers.push_back(path);
}

void ModalDriver::cancelSaveDialog()
{
    m_answers.push_back(QString());
}

QList<SeenModal> ModalDriver::boxes() const
{
    QList<SeenModal> result;
    for (const SeenModal &modal : m_seen)
        if (modal.kind != QLatin1String("save dialog") && modal.kind != QLatin1String("site setup"))
            result << modal;
    return result;
}

QStringList ModalDriver::suggestedNames() const
{
    QStringList names;
    for (const SeenModal &modal : m_seen)
        if (modal.kind == QLatin1String("save dialog"))
            names << modal.text;
    return names;
}

bool ModalDriver::waitForModals(int count, int timeoutMs)
{
    // The count runs from the driver's construction, not from this call: after one modal, waiting
    // for the next needs 2. A save dialog is counted when its answer is chosen, so it may still be
    // open on return.
    return QTest::qWaitFor([&] { return m_seen.size() >= count; }, timeoutMs);
}

bool ModalDriver::waitForBoxes(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return boxes().size() >= count; }, timeoutMs);
}

void ModalDriver::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // holding() comes last because it starts the clock: only a visible modal that has no answer
    // yet may begin its hold.
    if (!modal || !modal->isVisible() || modal == m_answered || holding(modal))
        return;
    if (m_leaveDialogs && qobject_cast<QFileDialog *>(modal))
        return;
    const QPointer<QWidget> alive(modal);
    if (m_beforeAnswer)
        m_beforeAnswer();
    // The look may have closed the modal, e.g. by deleting its window.
    if (!alive)
        return;
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        answerBox(box);
    else if (auto *dialog = qobject_cast<QFileDialog *>(modal))
        answerDialog(dialog);
    else if (modal->objectName() == QLatin1String("siteSetupDialog"))
        answerSiteSetup(qobject_cast<QDialog *>(modal));
}

// True while the modal must stay open. With a hold of 200 ms the first poll starts the clock and
// returns true, and so do later polls until 200 ms have elapsed; a different modal starts the
// clock again. The site set-up is never held.
bool ModalDriver::holding(QWidget *modal)
{
    const int holdMs = qobject_cast<QMessageBox *>(modal)   ? m_holdMs
                       : qobject_cast<QFileDialog *>(modal) ? m_dialogHoldMs
                                                            : 0;
    if (holdMs <= 0)
        return false;
    if (modal != m_held) {
        m_held = modal;
        m_heldSince.start();
    }
    return m_heldSince.elapsed() < holdMs;
}

void ModalDriver::answerBox(QMessageBox *box)
{
    // The save dialog's own question about replacing a file is not the program's.
    if (box->parentWidget() && qobject_cast<QFileDialog *>(box->parentWidget()->window())) {
        // Answered without a record, so it counts in neither wait, and m_answered stays on the
        // save dialog beneath.
        box->button(QMessageBox::Yes)->click();
        return;
    }
    const QList<QAbstractButton *> choices = choicesOf(box);
    QStringList choiceTexts;
    for (const QAbstractButton *button : choices)
        choiceTexts << button->text();
    // Everything is read before a button is clicked, since the click may close the box.
    m_seen << SeenModal{kindOf(box),
                        box->windowTitle(),
                        box->text(),
                        standardButtonNames(box),
                        box->informativeText(),
                        choiceTexts.value(0),
                        choiceTexts};
    // A question returns from this branch, so it never uses up a queued choice. The queued button
    // must be one that the box has.
    if (box->icon() == QMessageBox::Question) {
        const QMessageBox::StandardButton answer =
            m_questionAnswers.empty() ? QMessageBox::Yes : m_questionAnswers.front();
        if (!m_questionAnswers.empty())
            m_questionAnswers.pop_front();
        m_answered = box;
        box->button(answer)->click();
        return;
    }
    // A request stays queued until a box offers it: if "B" is wanted and this box has only its own
    // button, that button is clicked and "B" waits for a later box.
    QAbstractButton *choice =
        m_choicesToTake.empty() ? nullptr : choiceNamed(choices, m_choicesToTake.front());
    if (choice) {
        m_choicesToTake.pop_front();
        m_answered = box;
        choice->click();
        return;
    }
    // As Enter does: the box's own button.
    if (QAbstractButton *own =
            box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
        own->click();
}

void ModalDriver::answerSiteSetup(QDialog *dialog)
{
    QStringList shown;
    const QStringList edits{QStringLiteral("siteEditA"), QStringLiteral("siteEditB"),
                            QStringLiteral("siteEditC")};
    // Read before anything is typed, so the record holds the addresses as the dialog opened. The
    // three edits must exist under these names.
    for (const QString &name : edits)
        shown << dialog->findChild<QLineEdit *>(name)->text();
    m_seen << SeenModal{
        QStringLiteral("site setup"), dialog->windowTitle(), shown.join(QLatin1Char('\n')), {}, {}};
    const QStringList sites = m_siteAnswers.empty() ? QStringList() : m_siteAnswers.front();
    if (!m_siteAnswers.empty())
        m_siteAnswers.pop_front();
    // Stops at the shorter list: two sites leave the third edit as it was.
    for (int i = 0; i < sites.size() && i < edits.size(); ++i) {
        auto *edit = dialog->findChild<QLineEdit *>(edits.at(i));
        // Selected first so that the typed keys replace the old address instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, sites.at(i));
    }
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QPushButton *save = buttons->button(QDialogButtonBox::Save);
    // From the event loop, as the save dialog: the window may show a box once it has closed.
    m_answered = dialog;
    // Asked after the typing, because the dialog may enable or disable Save according to what the
    // edits hold.
    if (!sites.isEmpty() && save->isEnabled())
        QTimer::singleShot(0, save, &QPushButton::click);
    else
        QTimer::singleShot(0, dialog, &QDialog::reject);
}

void ModalDriver::answerDialog(QFileDialog *dialog)
{
    auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    m_seen << SeenModal{QStringLiteral("save dialog"),
                        dialog->windowTitle(),
                        nameEdit ? nameEdit->text() : QString(),
                        {}};
    const QString path = m_answers.empty() ? QString() : m_answers.front();
    if (!m_answers.empty())
        m_answers.pop_front();
    // Empty either because cancelSaveDialog queued it or because nothing was queued.
    if (path.isEmpty()) {
        dialog->reject();
        return;
    }
    dialog->selectFile(path);
    // Once the name field has the focus (a dialog left open a while), the
    // dialog leaves its text alone: typed there instead, as a person would.
    if (nameEdit && nameEdit->hasFocus())
        nameEdit->setText(path);
    // Accepted from the event loop, not from here: the dialog may ask about
    // replacing the file, and that question must find the driver free.
    m_answered = dialog;
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call is
    // virtual, so the file dialog's own version still runs. With the dialog as context, the call
    // is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog *>(dialog)->accept(); });
}
