// The mirror sites set up in the window: the dialog's checks, what it saves
// and where, the click on an example site that opens it, and the selected
// site shown and remembered.
#include "expectedboxes.h"
#include "lintavo_settings.h"
#include "lintavotestpeer.h"
#include "logic/siteurl.h"
#include "mirrorsession.h"
#include "settings/usersettings.h"
#include "sitesetupdialog.h"
#include "testpaper.h"
#include "testsettings.h"
#include "windowparts.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using Peer = LintavoTestPeer;

namespace {
const QStringList built{QStringLiteral(LINTAVO_SITE_A), QStringLiteral(LINTAVO_SITE_B),
                        QStringLiteral(LINTAVO_SITE_C)};
const QString placeholderNote = QStringLiteral("这是示例地址，请换成真实的镜像站点");

// As text: Qt writes an INI file with the platform's line ends.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

// The program's settings and state in a folder of the test's own while it lives.
struct OwnSettings {
    OwnSettings() { useSettingsFolder(folder.path()); }
    ~OwnSettings() { useSettingsFolder(qEnvironmentVariable("LINTAVO_TEST_SETTINGS")); }
    QString settingsFile() const { return settingsFileIn(folder.path()); }
    QString stateFile() const { return stateFileIn(folder.path()); }
    QTemporaryDir folder;
};

} // namespace

class TestSiteSetup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogChecks_data();
    void dialogChecks();
    void dialogNamesItsFile();
    void saves_data();
    void saves();
    void cannotBeSaved();
    void exampleSiteClick_data();
    void exampleSiteClick();
    void selectedSite_data();
    void selectedSite();
    void switchRemembered();
};

void TestSiteSetup::initTestCase()
{
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestSiteSetup::dialogChecks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("placeholder");

    QTest::newRow("a site") << "https://papers.example.org/" << true << false;
    QTest::newRow("with a port and a path") << "https://127.0.0.1:8443/m/" << true << false;
    QTest::newRow("white space around it, as pasted")
        << "  https://papers.example.org/ \t" << true << false;
    QTest::newRow("an example address") << "https://b.lintavo.example/" << true << true;
    QTest::newRow("empty") << "" << false << false;
    QTest::newRow("http") << "http://papers.example.org/" << false << false;
    QTest::newRow("no trailing slash") << "https://papers.example.org" << false << false;
    QTest::newRow("a query") << "https://papers.example.org/?a=/" << false << false;
    QTest::newRow("a space inside") << "https://papers.exa mple.org/" << false << false;
    QTest::newRow("no host") << "https:///" << false << false;
    QTest::newRow("a zero-width space inside")
        << QStringLiteral("https://127.0.0.1:8443/\u200b/") << false << false;
    QTest::newRow("port 0") << "https://127.0.0.1:0/" << false << false;
    QTest::newRow("port 65535") << "https://127.0.0.1:65535/" << true << false;
}

void TestSiteSetup::dialogChecks()
{
    // Each site is checked as the settings file's are, as it is typed; the
    // reason stands beside it, and saving waits until all three will do.
    QFETCH(QString, typed);
    QFETCH(bool, usable);
    QFETCH(bool, placeholder);

    const QStringList sites{"https://a.org/", "https://b.org/", "https://c.org/"};
    SiteSetupDialog dialog(sites, QStringLiteral("/x/lintavo.conf"), nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("镜像站点设置"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("siteEditB"));
    auto *note = dialog.findChild<QLabel *>(QStringLiteral("siteNoteB"));
    auto *save = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    QVERIFY(edit && note && save);
    QCOMPARE(edit->text(), sites.at(1));
    QCOMPARE(note->text(), QString());
    QVERIFY(save->isEnabled());

    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // What no key types comes pasted.
    const bool typeable = std::all_of(typed.begin(), typed.end(), [](QChar c) { return c < 128; });
    if (typeable)
        QTest::keyClicks(edit, typed);
    else
        edit->insert(typed);
    const QString problem = siteBaseUrlProblem(typed.trimmed());
    QCOMPARE(problem.isEmpty(), usable);
    QCOMPARE(note->text(), usable ? (placeholder ? placeholderNote : QString()) : problem);
    QCOMPARE(save->isEnabled(), usable);
    QCOMPARE(dialog.sites(), (QStringList{sites.at(0), typed.trimmed(), sites.at(2)}));
    // The other sites are left alone.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("siteNoteA"))->text(), QString());
}

void TestSiteSetup::dialogNamesItsFile()
{
    const QString file = QDir::temp().filePath(QStringLiteral("Lintavo/lintavo.conf"));
    SiteSetupDialog dialog(built, file, nullptr);
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("settingsFileLabel"));
    QCOMPARE(label->text(), QStringLiteral("保存到：") + QDir::toNativeSeparators(file));
    // The build's example addresses are pointed out.
    for (const char *row : {"A", "B", "C"})
        QCOMPARE(
            dialog.findChild<QLabel *>(QStringLiteral("siteNote") + QLatin1String(row))->text(),
            placeholderNote);
    SiteSetupDialog nowhere(built, QString(), nullptr);
    QCOMPARE(nowhere.findChild<QLabel *>(QStringLiteral("settingsFileLabel"))->text(),
             QStringLiteral("设置文件不可用：所做的设置只在本次运行中有效。"));
}

void TestSiteSetup::saves_data()
{
    QTest::addColumn<QStringList>("answer"); // empty: cancelled
    QTest::addColumn<QByteArray>("file");    // what the user's file holds afterwards; null: none

    QTest::newRow("site B set") << QStringList{built.at(0), "https://b.org/", built.at(2)}
                                << QByteArray("[sites]\nb=https://b.org/\n");
    QTest::newRow("all three") << QStringList{"https://a.org/", "https://b.org/", "https://c.org/"}
                               << QByteArray("[sites]\na=https://a.org/\nb=https://b.org/\n"
                                             "c=https://c.org/\n");
    QTest::newRow("saved as it was") << built << QByteArray();
    QTest::newRow("cancelled") << QStringList() << QByteArray();
}

void TestSiteSetup::saves()
{
    // What is saved goes to the user's file, the sites that changed alone,
    // and is used at once; the build's settings stay the defaults.
    QFETCH(QStringList, answer);
    QFETCH(QByteArray, file);

    OwnSettings settings;
    lintavo w;
    w.show();
    ModalDriver driver;
    driver.answerSiteSetup(answer);
    w.findChild<QAction *>(QStringLiteral("siteSetupAction"))->trigger();
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.seen().first().text, built.join(QLatin1Char('\n')));
    QCOMPARE(readAll(settings.settingsFile()), file);
    QCOMPARE(QFileInfo::exists(settings.settingsFile()), !file.isNull());
    const QStringList now = answer.isEmpty() ? built : answer;
    QCOMPARE(readUserSettings(*openUserSettings()).sites, now);
    // In use at once, and shown.
    QCOMPARE(Peer::webSite(w), now.at(0));
    QCOMPARE(switchSiteButton(w)->toolTip(), QStringLiteral("当前站点：A（%1）").arg(now.at(0)));
    switchSiteButton(w)->click();
    QCOMPARE(Peer::webSite(w), now.at(1));
    QVERIFY(!driver.boxes().isEmpty());
    QCOMPARE(driver.boxes().last().text, QStringLiteral("已切换至站点 B"));
}

void TestSiteSetup::cannotBeSaved()
{
    // A folder where the file would be: the sites are used for this run, and the user is told.
    OwnSettings settings;
    QVERIFY(QDir().mkpath(settings.settingsFile()));
    lintavo w;
    w.show();
    ModalDriver driver;
    const QStringList answer{"https://a.org/", built.at(1), built.at(2)};
    driver.answerSiteSetup(answer);
    w.findChild<QAction *>(QStringLiteral("siteSetupAction"))->trigger();
    QVERIFY(driver.waitForBoxes(1));
    QCOMPARE(driver.boxes(), (QList<SeenModal>{{QStringLiteral("warning"),
                                                QStringLiteral("镜像站点设置"),
                                                QStringLiteral("站点设置无法写入设置文件，"
                                                               "只在本次运行中有效。"),
                                                {QStringLiteral("Ok")}}}));
    QCOMPARE(Peer::webSite(w), answer.at(0));
    QVERIFY(QFileInfo(settings.settingsFile()).isDir());
}

void TestSiteSetup::exampleSiteClick_data()
{
    QTest::addColumn<QString>("answer"); // what site A is set to; empty: cancelled
    QTest::addColumn<bool>("downloads");

    QTest::newRow("set up, then downloaded") << QStringLiteral("{MIRROR}") << true;
    QTest::newRow("cancelled: no request") << QString() << false;
    QTest::newRow("saved, still an example address") << built.at(0) << false;
}

void TestSiteSetup::exampleSiteClick()
{
    // A click while the selected site is an example address opens the
    // set-up instead of a request that can only fail.
    QFETCH(QString, answer);
    QFETCH(bool, downloads);

    OwnSettings settings;
    MirrorSession s;
    Peer::setSites(*s.window, built); // as built
    answer.replace(QLatin1String("{MIRROR}"), s.mirror.baseUrl());
    s.driver.answerSiteSetup(answer.isEmpty() ? QStringList()
                                              : QStringList{answer, built.at(1), built.at(2)});
    s.servePaper(MirrorRoute::body(paper));
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    s.driver.answerSaveDialog(path);
    s.download(doi);
    QVERIFY(s.waitForEnd(downloads ? 1 : 0));
    QCOMPARE(s.driver.seen().first().kind, QStringLiteral("site setup"));
    QCOMPARE(s.driver.seen().first().text, built.join(QLatin1Char('\n')));
    QCOMPARE(
        s.trace.startingWith(QStringLiteral("站点仍是示例地址，先设置镜像站点：")),
        QStringList{QStringLiteral("站点仍是示例地址，先设置镜像站点： \"%1\"").arg(built.at(0))});
    QVERIFY(downloadButton(*s.window)->isEnabled());
    if (downloads) {
        QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
        QCOMPARE(readFile(path), paper);
        QCOMPARE(readUserSettings(*openUserSettings()).sites.at(0), s.mirror.baseUrl());
    } else {
        QVERIFY(s.driver.boxes().isEmpty());
        QVERIFY(s.mirror.requestedPaths().isEmpty());
        QVERIFY(!engineOf(*s.window)->isBusy());
    }
}

void TestSiteSetup::selectedSite_data()
{
    QTest::addColumn<QByteArray>("state"); // the state file; null: none
    QTest::addColumn<int>("selected");

    QTest::newRow("no state file") << QByteArray() << 0;
    QTest::newRow("C") << QByteArray("[sites]\nselected=C\n") << 2;
    QTest::newRow("b, as a person may write it") << QByteArray("[sites]\nselected= b\n") << 1;
    QTest::newRow("a site there is not") << QByteArray("[sites]\nselected=Z\n") << 0;
    QTest::newRow("a number") << QByteArray("[sites]\nselected=2\n") << 0;
}

void TestSiteSetup::selectedSite()
{
    // The selection the state file remembers, and the tooltip naming it.
    QFETCH(QByteArray, state);
    QFETCH(int, selected);

    OwnSettings settings;
    if (!state.isNull())
        writeFile(settings.stateFile(), state);
    lintavo w;
    QCOMPARE(Peer::webSite(w), built.at(selected));
    QCOMPARE(switchSiteButton(w)->toolTip(), QStringLiteral("当前站点：%1（%2）")
                                                 .arg(QChar(QLatin1Char('A').unicode() + selected))
                                                 .arg(built.at(selected)));
}

void TestSiteSetup::switchRemembered()
{
    // Each switch is remembered in the program's state file, never in the user's.
    OwnSettings settings;
    const QByteArray userFile = "; mine\n[contact]\nemail=me@example.org\n";
    writeFile(settings.settingsFile(), userFile);
    QStringList tips;
    for (int run = 0; run < 3; ++run) {
        lintavo w;
        ModalDriver driver;
        switchSiteButton(w)->click();
        tips << switchSiteButton(w)->toolTip();
    }
    QCOMPARE(tips, (QStringList{QStringLiteral("当前站点：B（%1）").arg(built.at(1)),
                                QStringLiteral("当前站点：C（%1）").arg(built.at(2)),
                                QStringLiteral("当前站点：A（%1）").arg(built.at(0))}));
    QCOMPARE(readAll(settings.settingsFile()), userFile);
    QVERIFY(readAll(settings.stateFile()).contains("selected=A"));
    lintavo next;
    QCOMPARE(Peer::webSite(next), built.at(0));
}

QTEST_MAIN(TestSiteSetup)
#include "tst_sitesetup.moc"
