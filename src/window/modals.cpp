/*
 * Puts up the program's message boxes and its save dialog, with two ways of waiting for the
 * answer. The execBox() overloads and askSavePath() run a nested event loop and return the answer;
 * openBox() and askToQuit() show an application-modal box, return at once and answer through a
 * callback. A box named by Box is put together in makeBox(), which takes its wording from textOf()
 * and numbers the extra buttons for choiceClicked() to read back. The blocking functions hold
 * their dialog in a QPointer, since its parent window may be destroyed, and the dialog with it,
 * while the loop runs.
 */
#include "modals.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariant>

namespace {
constexpr int informativeWidth = 380;

// The strings are UTF-8 literals that live as long as the program, so a copy of this struct may be
// kept; readers decode them with fromUtf8().
struct BoxText {
    QMessageBox::Icon icon;
    const char *title;
    const char *text;
    QMessageBox::StandardButton button;
};

BoxText textOf(Box box)
{
    switch (box) {
    case Box::EmptyDoi:
        return {QMessageBox::Critical, "critical", "Doi输入为空，请重新输入", QMessageBox::Ok};
    case Box::MalformedDoi:
        return {QMessageBox::Information, "Doi格式输入错误",
                "请按下列格式重新输入:\n 10.1038/ng.3596", QMessageBox::Ok};
    case Box::PageFailed:
        return {QMessageBox::Information, "下载失败", "网站不稳定\n请稍后或切换站点重试",
                QMessageBox::Yes};
    case Box::SaveFailed:
        return {QMessageBox::Warning, "文件下载", "无法保存到所选位置，请选择其他文件夹",
                QMessageBox::Ok};
    case Box::TransferFailed:
        return {QMessageBox::Warning, "文件下载", "文件下载失败！\n请稍后或切换站点重试",
                QMessageBox::Ok};
    case Box::Saved:
        return {QMessageBox::Information, "文件下载", "文件下载成功！\n请分享给更多朋友吧！",
                QMessageBox::Yes};
    case Box::SitesNotSaved:
        return {QMessageBox::Warning, "镜像站点设置",
                "站点设置无法写入设置文件，只在本次运行中有效。", QMessageBox::Ok};
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so a
    // compiler can warn when a new Box has no case.
    return {};
}

// The index of the choice clicked, -1 for the box's own button or none.
int choiceClicked(const QMessageBox *box)
{
    // The property holds the index plus one. A button without it reads as 0 and so gives -1, while
    // the second choice carries 2 and gives 1.
    const QAbstractButton *clicked = box->clickedButton();
    return clicked ? clicked->property("choice").toInt() - 1 : -1;
}

QMessageBox *makeBox(QWidget *window, Box box, const QString &informative,
                     const QStringList &choices = QStringList())
{
    const BoxText t = textOf(box);
    auto *shown = new QMessageBox(t.icon, QString::fromUtf8(t.title), QString::fromUtf8(t.text),
                                  t.button, window);
    for (int i = 0; i < choices.size(); ++i) {
        auto *other = shown->addButton(choices.at(i), QMessageBox::ActionRole);
        other->setObjectName(QStringLiteral("boxChoice"));
        other->setProperty("choice", i + 1);
    }
    // Qt takes a lone button as the escape button, but with ActionRole buttons beside an Ok or Yes
    // it finds none, and Esc would do nothing.
    if (!choices.isEmpty()) {
        // Enter and Esc do what they did with the box's one button.
        shown->setDefaultButton(t.button);
        shown->setEscapeButton(t.button);
    }
    if (informative.isEmpty())
        return shown;
    // This has to come before the search below: QMessageBox makes the informative label only once
    // it is given such a text.
    shown->setInformativeText(informative);
    // A path is shown as the characters it is, whatever markup it may hold.
    if (auto *label = shown->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    // Sized by its short text alone, the box would wrap the reason into a narrow column.
    if (auto *grid = qobject_cast<QGridLayout *>(shown->layout()))
        grid->addItem(new QSpacerItem(informativeWidth, 0, QSizePolicy::Minimum), grid->rowCount(),
                      0, 1, grid->columnCount());
    return shown;
}

QStringList listOf(const QString &choice)
{
    return choice.isEmpty() ? QStringList() : QStringList{choice};
}
} // namespace

void execBox(QWidget *window, Box box, const QString &informative)
{
    execBox(window, box, informative, QStringList());
}

bool execBox(QWidget *window, Box box, const QString &informative, const QString &choice)
{
    // The list holds one entry at most, so 0 is the only index a click can give; an empty choice
    // adds no button and the answer is false.
    return execBox(window, box, informative, listOf(choice)) == 0;
}

int execBox(QWidget *window, Box box, const QString &informative, const QStringList &choices)
{
    const QPointer<QMessageBox> shown = makeBox(window, box, informative, choices);
    shown->exec();
    // A null pointer here means the window went away during exec(); that counts as no choice, and
    // deleting null does nothing.
    const int chosen = shown ? choiceClicked(shown) : -1;
    delete shown;
    return chosen;
}

void execBox(QWidget *window, QMessageBox::Icon icon, const QString &title, const QString &text,
             QMessageBox::StandardButton button)
{
    const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, button, window);
    box->exec();
    delete box;
}

void openBox(QWidget *window, Box box, const QString &informative, const QString &choice,
             std::function<void()> chosen)
{
    // An empty callback has to stay empty. Wrapped in the lambda it would pass the other
    // overload's test and throw when called.
    openBox(window, box, informative, listOf(choice),
            chosen ? [chosen = std::move(chosen)](int) { chosen(); } : std::function<void(int)>());
}

void openBox(QWidget *window, Box box, const QString &informative, const QStringList &choices,
             std::function<void(int)> chosen)
{
    QMessageBox *shown = makeBox(window, box, informative, choices);
    // The box is the connection's context, so a box destroyed with its window calls nothing. The
    // box's own button gives -1 and is not reported either.
    if (chosen)
        QObject::connect(shown, &QMessageBox::finished, shown, [shown, chosen = std::move(chosen)] {
            const int choice = choiceClicked(shown);
            if (choice >= 0)
                chosen(choice);
        });
    shown->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), as a change of modality has no effect on a visible window.
    shown->setWindowModality(Qt::ApplicationModal);
    shown->show();
}

QString boxSummary(Box box)
{
    // For Box::Saved this gives "文件下载成功！" and leaves out the line after it.
    return QString::fromUtf8(textOf(box).text).section(QLatin1Char('\n'), 0, 0);
}

QMessageBox *askToQuit(QWidget *window, std::function<void(bool)> answered)
{
    auto *question = new QMessageBox(QMessageBox::Question, QStringLiteral("Lintavo 下载助手"),
                                     QStringLiteral("下载尚未完成，确定退出吗？"),
                                     QMessageBox::Yes | QMessageBox::No, window);
    // Enter or Esc alone keeps the download.
    question->setDefaultButton(QMessageBox::No);
    question->setEscapeButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setWindowModality(Qt::ApplicationModal);
    QObject::connect(question, &QMessageBox::finished, question,
                     [question, answered = std::move(answered)] {
                         // Anything but a click on Yes, a box closed by code included, answers
                         // false.
                         answered(question->clickedButton() == question->button(QMessageBox::Yes));
                     });
    question->show();
    return question;
}

QString askSavePath(QWidget *window, const QString &caption, const QString &start)
{
    const QPointer<QFileDialog> dialog = new QFileDialog(window, caption);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Windows' own dialog keeps only the name of a selected path and opens
    // in the dialog's folder, so both are given apart.
    const QFileInfo startInfo(start);
    // A start of "/papers/a.pdf" is split into the folder "/papers" and the name "a.pdf".
    dialog->setDirectory(startInfo.absolutePath());
    dialog->selectFile(startInfo.fileName());
    // The pointer is tested after exec() has returned, since the dialog may have been destroyed
    // with its window meanwhile.
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}
