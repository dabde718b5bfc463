#include "modals.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {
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
    }
    return {};
}

QMessageBox *makeBox(QWidget *window, Box box)
{
    const BoxText t = textOf(box);
    return new QMessageBox(t.icon, QString::fromUtf8(t.title), QString::fromUtf8(t.text), t.button,
                           window);
}
} // namespace

void execBox(QWidget *window, Box box)
{
    const QPointer<QMessageBox> shown = makeBox(window, box);
    shown->exec();
    delete shown;
}

void execBox(QWidget *window, QMessageBox::Icon icon, const QString &title, const QString &text,
             QMessageBox::StandardButton button)
{
    const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, button, window);
    box->exec();
    delete box;
}

void openBox(QWidget *window, Box box)
{
    QMessageBox *shown = makeBox(window, box);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setWindowModality(Qt::ApplicationModal);
    shown->show();
}

QString askSavePath(QWidget *window, const QString &caption, const QString &start)
{
    const QPointer<QFileDialog> dialog = new QFileDialog(window, caption);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Windows' own dialog keeps only the name of a selected path and opens
    // in the dialog's folder, so both are given apart.
    const QFileInfo startInfo(start);
    dialog->setDirectory(startInfo.absolutePath());
    dialog->selectFile(startInfo.fileName());
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}
