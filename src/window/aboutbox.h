#pragma once

#include <QDialog>
#include <QString>

// "关于 Lintavo": the version, the licence, and where the user's settings and
// the program's state are kept, each with a button that shows it in the
// desktop's file manager (Explorer on Windows).
class AboutBox : public QDialog {
    Q_OBJECT

public:
    // Either file is empty when it cannot be used.
    AboutBox(const QString &settingsFile, const QString &stateFile, QWidget *parent);

private:
    void addFileRow(int row, const QString &label, const QString &file, const QString &name);
};
