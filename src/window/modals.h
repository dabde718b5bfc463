#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The program's boxes and its save dialog. Each lives on the heap as a child
// of the window, so that a window deleted while one is open takes it along
// instead of leaving a nested loop on a destroyed object.

// The boxes of a download, each with its own kind, title, text and button.
enum class Box {
    EmptyDoi,
    MalformedDoi,
    PageFailed,
    SaveFailed,
    TransferFailed,
    Saved,
    SitesNotSaved
};

// Shows a modal box with one button; returns when it is closed or its window
// is gone. The informative text, when given, says why under the box's text.
void execBox(QWidget *window, Box box, const QString &informative = QString());
// The same with a second button, `choice`, beside the box's own, which stays
// the default; true when `choice` was clicked.
bool execBox(QWidget *window, Box box, const QString &informative, const QString &choice);
// The same with a button for each of `choices`; the index of the one
// clicked, -1 for the box's own or none.
int execBox(QWidget *window, Box box, const QString &informative, const QStringList &choices);
void execBox(QWidget *window, QMessageBox::Icon icon, const QString &title, const QString &text,
             QMessageBox::StandardButton button);

// Shows the box and returns at once: it runs no loop of its own. With a
// `choice`, a second button beside the box's own calls `chosen` when clicked.
void openBox(QWidget *window, Box box, const QString &informative = QString(),
             const QString &choice = QString(), std::function<void()> chosen = {});
// The same with a button for each of `choices`: `chosen` gets the index of the one clicked.
void openBox(QWidget *window, Box box, const QString &informative, const QStringList &choices,
             std::function<void(int)> chosen);

// The box's text, up to its first line break: a notification's summary.
QString boxSummary(Box box);

// Asks whether to quit while a download runs, Yes or No, and returns at
// once; `answered` gets true for Yes. The box goes with its window; it is
// returned so that a close that cannot wait for an answer can take it away.
QMessageBox *askToQuit(QWidget *window, std::function<void(bool)> answered);

// The platform's save dialog, opening on `start` (a folder and a file name);
// empty when cancelled or when its window is gone.
QString askSavePath(QWidget *window, const QString &caption, const QString &start);
