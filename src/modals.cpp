/*
 * Shows message boxes and a save dialog as children of a window. Two of the functions block in a
 * nested event loop, during which the window may be destroyed and its child with it; their
 * QPointer then turns null and the delete does nothing. openBox returns at once and leaves the box
 * to delete itself on closing.
 */
#include "modals.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

void execBox(QWidget *window, QMessageBox::Icon icon, const QString &title, const QString &text,
             QMessageBox::StandardButton button)
{
    const QPointer<QMessageBox> box = new QMessageBox(icon, title, text, button, window);
    box->exec();
    delete box;
}

void openBox(QWidget *window, QMessageBox::Icon icon, const QString &title, const QString &text,
             QMessageBox::StandardButton button)
{
    auto *box = new QMessageBox(icon, title, text, button, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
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
    // The order matters: exec runs first, and only then is the pointer tested for a dialog that
    // died meanwhile.
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    delete dialog;
    return path;
}
