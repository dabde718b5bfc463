#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;

// The mirror set-up, "镜像站点设置": the sites A, B and C, each checked as
// the settings file's values are, with the reason beside one that will not
// do, and a note beside one still on an example address. It saves only
// once all three will do. It writes nothing itself: the window does, with
// what sites() gives.
class SiteSetupDialog : public QDialog {
    Q_OBJECT

public:
    // `sites` as they are now; `settingsFile` is where they will be kept,
    // empty when they cannot be.
    SiteSetupDialog(const QStringList &sites, const QString &settingsFile, QWidget *parent);

    // The three addresses as typed, without the white space around them.
    QStringList sites() const;

private:
    void addSiteRow(int row, const QString &site);
    void check();

    QList<QLineEdit *> m_edits;
    QList<QLabel *> m_notes;
    QPushButton *m_save = nullptr;
};
