#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The program's boxes and its save dialog. Each lives on the heap as a child
// of the window, so that a window deleted while one is open takes it along
// instead of leaving a nested loop on a destroyed object.

// The boxes of a download, each with its own kind, title, text and button.
enum class Box { EmptyDoi, MalformedDoi, PageFailed, SaveFailed, TransferFailed, Saved };

// Shows a modal box with one button; returns when it is closed or its window is gone.
void execBox(QWidget *window, Box box);
void execBox(QWidget *window, QMessageBox::Icon icon, const QString &title, const QString &text,
             QMessageBox::StandardButton button);

// Shows the box and returns at once: it runs no loop of its own.
void openBox(QWidget *window, Box box);

// The platform's save dialog, opening on `start` (a folder and a file name);
// empty when cancelled or when its window is gone.
QString askSavePath(QWidget *window, const QString &caption, const QString &start);
