#pragma once

#include <QString>

class QWidget;

// What the desktop does for the window: open a saved paper with its own
// handler, show it in the file manager, tell of an end while the window is
// not looked at. One at a time; the tests put one of their own in its place
// to see what it was asked.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The desktop's handler for the file's type.
    virtual void openFile(const QString &path);
    // The file manager with the file selected: Explorer on Windows; on Linux
    // the file manager's ShowItems over D-Bus where one answers, else the folder.
    virtual void showInFolder(const QString &path);
    // A notification: the freedesktop service on Linux, the tray's message on Windows.
    virtual void notify(QWidget *window, const QString &summary, const QString &body);

    static Desktop &current();
    // From now on `desktop` (not owned), the real one again with nullptr.
    static void replace(Desktop *desktop);
};
