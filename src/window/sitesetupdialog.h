#pragma once

#include "logic/proxychoice.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

// The mirror set-up, "镜像站点设置": the sites A, B and C, each checked as
// the settings file's values are, with the reason beside one that will not
// do, and a note beside one still on an example address; and the proxy the
// mirrors are reached through. It saves only once all of it will do. It
// writes nothing itself: the window does, with what sites() and proxy() give.
class SiteSetupDialog : public QDialog {
    Q_OBJECT

public:
    // `sites` as they are now; `settingsFile` is where they will be kept,
    // empty when they cannot be.
    SiteSetupDialog(const QStringList &sites, const QString &settingsFile, QWidget *parent);

    // The three addresses as typed, without the white space around them.
    QStringList sites() const;

    // The proxy as it is now (the system's unless set), and as chosen.
    void setProxy(const ProxyChoice &proxy);
    ProxyChoice proxy() const;

private:
    void addSiteRow(int row, const QString &site);
    void addProxyRows(int row);
    void check();
    bool checkProxy();

    QList<QLineEdit *> m_edits;
    QList<QLabel *> m_notes;
    QButtonGroup *m_proxyModes = nullptr;
    QLineEdit *m_proxyEdit = nullptr;
    QLabel *m_proxyNote = nullptr;
    QPushButton *m_save = nullptr;
};
