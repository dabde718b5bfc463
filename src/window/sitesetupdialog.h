#pragma once

#include "settings/usersettings.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class DownloadEngine;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SiteProbe;

// The mirror set-up, "镜像站点设置": the sites A, B and C, the contact
// address and the name the save dialog offers. A site still on an example address shows it as the
// field's placeholder, which an empty field keeps. Each address is completed as it will be saved
// and checked as the settings file's values are, with the reason beside one that will not do (and
// as its field's accessible description); "测试" asks a site for its home page. It saves only once
// all will do. It writes nothing itself: the window does, with what
// settings() gives.
class SiteSetupDialog : public QDialog {
    Q_OBJECT

public:
    // The settings as they are now; `settingsFile` is where they will be
    // kept, empty when they cannot be; the engine asks the sites when tested.
    SiteSetupDialog(const UserSettings &now, const QString &settingsFile, DownloadEngine *engine,
                    QWidget *parent);
    ~SiteSetupDialog() override;

    // The three addresses as they will be saved: each completed, an empty
    // field its placeholder.
    QStringList sites() const;
    UserSettings settings() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void colourNote(QLabel *note, bool alarm);
    void addSiteRow(int row, const QString &site);
    void addContactRow(int row, const QString &email);
    void addNameRow(int row, bool namedByDoi);
    QString siteAt(int row) const;
    void check();
    void checkSite(int row);
    void testSite(int row);
    void say(QLabel *note, QLineEdit *edit, const QString &text, bool alarm);

    struct SiteRow {
        QLineEdit *edit = nullptr;
        QLabel *note = nullptr;
        QPushButton *test = nullptr;
        QPointer<SiteProbe> probe; // while the site is being asked
    };
    QList<SiteRow> m_rows;
    QLineEdit *m_contact = nullptr;
    QLabel *m_contactNote = nullptr;
    QComboBox *m_name = nullptr;
    QPushButton *m_save = nullptr;
    DownloadEngine *m_engine;
};
