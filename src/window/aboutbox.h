#pragma once

#include <QDialog>
#include <QString>

// "关于 Lintavo": the version, the licence, and where the user's settings and
// the program's state are kept, each with a button that opens its folder in
// the system's file manager (Explorer on Windows).
class AboutBox : public QDialog {
    Q_OBJECT

public:
    // Either file is empty when it cannot be used.
    AboutBox(const QString &settingsFile, const QString &stateFile, QWidget *parent);

private:
    void addFileRow(int row, const QString &label, const QString &file, const QString &name);
};

// Opens the folder a file is kept in, made first if it is not there yet.
void openFolderOf(const QString &file);
