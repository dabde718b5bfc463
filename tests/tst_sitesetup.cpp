// The mirror sites set up in the window: the dialog's checks, what it saves
// and where, the click on an example site that opens it, and the selected
// site shown and remembered.
#include "engine/downloadengine.h"
#include "expectedboxes.h"
#include "lintavo_settings.h"
#include "lintavotestpeer.h"
#include "logic/failure.h"
#include "logic/siteurl.h"
#include "mirrorsession.h"
#include "notecolour.h"
#include "settings/usersettings.h"
#include "sitesetupdialog.h"
#include "testpaper.h"
#include "testsettings.h"
#include "windowparts.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

using Peer = LintavoTestPeer;

namespace {
// Index 0, 1 and 2 are sites A, B and C, in the order of the dialog's rows, so built.at(1) is site
// B throughout. The addresses come from the build, so rows whose result depends on them being
// examples ask isPlaceholderSite() instead of assuming it.
const QStringList built{QStringLiteral(LINTAVO_SITE_A), QStringLiteral(LINTAVO_SITE_B),
                        QStringLiteral(LINTAVO_SITE_C)};
const QString placeholderNote = QStringLiteral("这是示例地址，请换成真实的镜像站点");

// As text: Qt writes an INI file with the platform's line ends.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as a null array. QByteArray compares null and empty as
    // equal, so a test that must tell "no file" from "empty file" has to ask QFileInfo::exists()
    // as well.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

// The program's settings and state in a folder of the test's own while it lives.
struct OwnSettings {
    // The folder member is made before this body runs and removed after the destructor's body, so
    // the program is never pointed at a folder that is already gone. Declare this object before
    // any window in a test: the window is then destroyed first, while the folder still stands.
    OwnSettings() { useSettingsFolder(folder.path()); }
    // This goes back to the folder named in the environment, not to whatever was in use before, so
    // two of these must not be nested: the end of the inner one would take the outer one's folder
    // away too.
    ~OwnSettings() { useSettingsFolder(qEnvironmentVariable("LINTAVO_TEST_SETTINGS")); }
    QString settingsFile() const { return settingsFileIn(folder.path()); }
    QString stateFile() const { return stateFileIn(folder.path()); }
    QTemporaryDir folder;
};

} // namespace

// Qt Test runs each slot once for every row that its _data slot adds. Some tests build the dialog
// alone and read its fields by object name; others run the whole window, where a ModalDriver
// answers the dialogs. Every run makes its own objects, so no row relies on an earlier one.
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
    void testButton_data();
    void testButton();
    void contactAddress_data();
    void contactAddress();
    void contactSaved();
    void nameOffered_data();
    void nameOffered();
    void notesRead_data();
    void notesRead();
};

void TestSiteSetup::initTestCase()
{
    // When a check fails in initTestCase, Qt Test runs none of the test functions, so a missing
    // authority shows up here once and not as a connection failure in each test that uses the
    // mirror.
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestSiteSetup::dialogChecks_data()
{
    // "typed" goes into site B's field and "saved" is what the dialog then returns for it. An
    // address that is refused is returned just as typed, and "note" isn't used in its row, because
    // the label then holds the reason.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("note"); // beside a usable one

    const QString site = QStringLiteral("https://papers.example.org/");
    const QString willBe = QStringLiteral("将保存为：");
    QTest::newRow("a site") << site << site << true << QString();
    QTest::newRow("with a port and a path") << "https://127.0.0.1:8443/m/"
                                            << "https://127.0.0.1:8443/m/" << true << QString();
    // Spaces and tabs are trimmed at the ends only. As the result differs from what was typed, the
    // note shows the address that will be kept.
    QTest::newRow("white space around it, as pasted")
        << "  https://papers.example.org/ \t" << site << true << willBe + site;
    // An example address gets a note but doesn't block saving: it is well formed, only not a real
    // site.
    QTest::newRow("an example address") << "https://b.lintavo.example/"
                                        << "https://b.lintavo.example/" << true << placeholderNote;
    QTest::newRow("empty: the example it shows")
        << "" << built.at(1) << true
        << (isPlaceholderSite(built.at(1)) ? placeholderNote : QString());
    QTest::newRow("no scheme") << "papers.example.org" << site << true << willBe + site;
    // The part before the colon is a host and must not be taken for a scheme, so this too becomes
    // an https address with its port kept.
    QTest::newRow("a host and a port, no scheme")
        << "127.0.0.1:8443"
        << "https://127.0.0.1:8443/" << true << willBe + "https://127.0.0.1:8443/";
    QTest::newRow("no trailing slash")
        << "https://papers.example.org/m" << site + "m/" << true << willBe + site + "m/";
    // A scheme that was typed is never replaced: http is refused, not turned into https.
    QTest::newRow("http") << "http://papers.example.org/"
                          << "http://papers.example.org/" << false << QString();
    // The query itself ends in a slash, so a check of the last character alone would let this
    // address through.
    QTest::newRow("a query") << "https://papers.example.org/?a=/"
                             << "https://papers.example.org/?a=/" << false << QString();
    // Unlike white space at the ends, a space in the middle is neither removed nor encoded; the
    // address is refused as it stands.
    QTest::newRow("a space inside") << "https://papers.exa mple.org/"
                                    << "https://papers.exa mple.org/" << false << QString();
    QTest::newRow("no host") << "https:///"
                             << "https:///" << false << QString();
    // U+200B can't be seen in the field, yet it would be part of the path. It is kept in the
    // returned text and refused, not silently dropped.
    QTest::newRow("a zero-width space inside")
        << QStringLiteral("https://127.0.0.1:8443/\u200b/")
        << QStringLiteral("https://127.0.0.1:8443/\u200b/") << false << QString();
    // This row and the next hold the edges of the port range: 0 is refused, while 65535, the
    // highest a port can be, is accepted.
    QTest::newRow("port 0") << "https://127.0.0.1:0/"
                            << "https://127.0.0.1:0/" << false << QString();
    QTest::newRow("port 65535") << "https://127.0.0.1:65535/"
                                << "https://127.0.0.1:65535/" << true << QString();
}

void TestSiteSetup::dialogChecks()
{
    // Each site is completed as it will be saved and checked as the settings
    // file's are, as it is typed; the reason stands beside it, as its field's
    // accessible description too, and saving waits until all three will do.
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(bool, usable);
    QFETCH(QString, note);

    // All three sites and the contact address are usable to begin with, so Save starts enabled and
    // whatever disables it later comes from site B alone.
    const QStringList sites{"https://a.org/", "https://b.org/", "https://c.org/"};
    SiteSetupDialog dialog({sites, QStringLiteral("me@example.org")},
                           QStringLiteral("/x/lintavo.conf"), nullptr, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("镜像站点设置"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("siteEditB"));
    auto *noteLabel = dialog.findChild<QLabel *>(QStringLiteral("siteNoteB"));
    auto *save = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    QVERIFY(edit && noteLabel && save);
    QCOMPARE(edit->text(), sites.at(1));
    QCOMPARE(noteLabel->text(), QString());
    QVERIFY(save->isEnabled());

    // Selecting everything and pressing Delete goes through the field's own key handling, so the
    // dialog's checks run as they would for a user, first on the empty field and then on each
    // character.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // What no key types comes pasted.
    const bool typeable = std::all_of(typed.begin(), typed.end(), [](QChar c) { return c < 128; });
    if (typeable)
        QTest::keyClicks(edit, typed);
    else
        edit->insert(typed);
    // The row's verdict is first held against the function that judges addresses, then the dialog
    // is held against both. The wording of a reason is therefore not fixed here, only that the
    // dialog shows that same wording.
    const QString problem = siteBaseUrlProblem(saved);
    QCOMPARE(problem.isEmpty(), usable);
    QCOMPARE(noteLabel->text(), usable ? note : problem);
    QCOMPARE(edit->accessibleDescription(), noteLabel->text());
    QCOMPARE(save->isEnabled(), usable);
    QCOMPARE(dialog.sites(), (QStringList{sites.at(0), saved, sites.at(2)}));
    // The other sites are left alone.
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("siteNoteA"))->text(), QString());
}

void TestSiteSetup::dialogNamesItsFile()
{
    // Nothing is created at this path; the dialog only displays it, with backslashes on Windows,
    // which is why the expected text goes through toNativeSeparators().
    const QString file = QDir::temp().filePath(QStringLiteral("Lintavo/lintavo.conf"));
    SiteSetupDialog dialog({built, QStringLiteral("me@example.org")}, file, nullptr, nullptr);
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("settingsFileLabel"));
    QCOMPARE(label->text(), QStringLiteral("保存到：") + QDir::toNativeSeparators(file));
    // The build's example addresses are pointed out, each its field's
    // placeholder: a paste fills the empty field instead of joining it.
    for (int row = 0; row < 3; ++row) {
        const QString letter = siteLetter(row);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("siteNote") + letter)->text(),
                 isPlaceholderSite(built.at(row)) ? placeholderNote : QString());
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("siteEdit") + letter);
        if (isPlaceholderSite(built.at(row))) {
            QCOMPARE(edit->text(), QString());
            QCOMPARE(edit->placeholderText(), built.at(row));
        }
    }
    // The fields of example sites are empty at this point, yet sites() still returns the full
    // addresses: an empty field falls back to the build's site in its row.
    QCOMPARE(dialog.sites(), built);
    // An empty file name means there is no settings file to write to, and the label then says that
    // the settings last for this run only.
    SiteSetupDialog nowhere({built, QString()}, QString(), nullptr, nullptr);
    QCOMPARE(nowhere.findChild<QLabel *>(QStringLiteral("settingsFileLabel"))->text(),
             QStringLiteral("设置文件不可用：所做的设置只在本次运行中有效。"));
}

void TestSiteSetup::saves_data()
{
    // The empty list stands for Cancel, while a list equal to the build's sites stands for Save
    // with nothing changed. Both must leave no file behind, but they get there by different ways.
    QTest::addColumn<QStringList>("answer"); // empty: cancelled
    QTest::addColumn<QByteArray>("file");    // what the user's file holds afterwards; null: none

    // Only b is written, as A and C equal the build's defaults. A later build with other defaults
    // for those two would thus still take effect for this user.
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
    // The dialog is modal and runs inside trigger(), which returns only once it is closed, so the
    // answer has to be prepared before the action is triggered.
    driver.answerSiteSetup(answer);
    w.findChild<QAction *>(QStringLiteral("siteSetupAction"))->trigger();
    QCOMPARE(driver.seen().size(), 1);
    QCOMPARE(driver.seen().first().text, built.join(QLatin1Char('\n')));
    QCOMPARE(readAll(settings.settingsFile()), file);
    // The comparison above can't tell a missing file from an empty one; this one can, and so
    // proves that Cancel and an unchanged Save create nothing.
    QCOMPARE(QFileInfo::exists(settings.settingsFile()), !file.isNull());
    const QStringList now = answer.isEmpty() ? built : answer;
    QCOMPARE(readUserSettings(*openUserSettings()).sites, now);
    // In use at once, and shown.
    QCOMPARE(Peer::webSite(w), now.at(0));
    QCOMPARE(switchSiteButton(w)->toolTip(), QStringLiteral("当前站点：A（%1）").arg(now.at(0)));
    // A new settings folder has no remembered selection, so the window starts at A and one click
    // moves it to B. This shows that the new list is used for switching too, not just for the site
    // in use.
    switchSiteButton(w)->click();
    QCOMPARE(Peer::webSite(w), now.at(1));
    QVERIFY(!driver.boxes().isEmpty());
    QCOMPARE(driver.boxes().last().text, QStringLiteral("已切换至站点 B"));
}

void TestSiteSetup::cannotBeSaved()
{
    // A folder where the file would be: the sites are used for this run, and the user is told.
    OwnSettings settings;
    // A folder with the file's own name makes writing fail whatever the user's rights are, root
    // included, which taking away permissions would not.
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
    // The failed save must not have removed or replaced what stood in the file's place.
    QVERIFY(QFileInfo(settings.settingsFile()).isDir());
}

void TestSiteSetup::exampleSiteClick_data()
{
    // "{MIRROR}" is a mark that the test replaces with the mirror's address, which is known only
    // once the mirror runs.
    QTest::addColumn<QString>("answer"); // what site A is set to; empty: cancelled
    QTest::addColumn<bool>("downloads");

    QTest::newRow("set up, then downloaded") << QStringLiteral("{MIRROR}") << true;
    QTest::newRow("cancelled: no request") << QString() << false;
    // Saving an address that is still an example ends the click as Cancel does. The test finds
    // just one trace line for it, so the set-up isn't opened again and again.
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
    // The paper is served in every row, even where no download is expected, so an empty list of
    // requests means that nothing was asked for, not that nothing could be had.
    s.servePaper(MirrorRoute::body(paper));
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    s.driver.answerSaveDialog(path);
    s.download(doi);
    QVERIFY(s.waitForEnd(downloads ? 1 : 0));
    // The set-up has to be the first dialog seen, before one that asks where to save.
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
        // An idle engine and an enabled button together mean that the click left nothing half
        // started and the user can try again.
        QVERIFY(!engineOf(*s.window)->isBusy());
    }
}

void TestSiteSetup::selectedSite_data()
{
    QTest::addColumn<QByteArray>("state"); // the state file; null: none
    QTest::addColumn<int>("selected");

    QTest::newRow("no state file") << QByteArray() << 0;
    QTest::newRow("C") << QByteArray("[sites]\nselected=C\n") << 2;
    // The letter is read without regard to case or to the space before it, so " b" selects index
    // 1.
    QTest::newRow("b, as a person may write it") << QByteArray("[sites]\nselected= b\n") << 1;
    QTest::newRow("a site there is not") << QByteArray("[sites]\nselected=Z\n") << 0;
    // The value is a letter, not an index: 2 doesn't select C but falls back to A, like any value
    // that names no site.
    QTest::newRow("a number") << QByteArray("[sites]\nselected=2\n") << 0;
}

void TestSiteSetup::selectedSite()
{
    // The selection the state file remembers, and the tooltip naming it.
    QFETCH(QByteArray, state);
    QFETCH(int, selected);

    OwnSettings settings;
    // The file has to be there before the window is built, as the selection is checked straight
    // after construction.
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
    // The comment line is there on purpose: QSettings drops comments when it rewrites an INI file,
    // so the exact comparison below would catch even a rewrite that kept every value.
    const QByteArray userFile = "; mine\n[contact]\nemail=me@example.org\n";
    writeFile(settings.settingsFile(), userFile);
    QStringList tips;
    // Each pass builds a new window and destroys it at the end, so the only way from one click to
    // the next is the state file: A to B, B to C, then C round to A.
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

void TestSiteSetup::testButton_data()
{
    QTest::addColumn<QString>("answer"); // how site B answers: "home", "404", "refused"
    // The success note holds a time in milliseconds that differs from run to run, so it is matched
    // by pattern. The failure reasons are fixed text and are escaped, lest their punctuation act
    // as pattern syntax.
    QTest::addColumn<QString>("note");   // a pattern

    QTest::newRow("its home page") << "home" << QStringLiteral("可以连接（\\d+ ms）");
    QTest::newRow("not found") << "404"
                               << QRegularExpression::escape(
                                      failureReason({FailureKind::HttpStatus, 404}));
    QTest::newRow("nothing listens")
        << "refused" << QRegularExpression::escape(failureReason({FailureKind::ConnectionRefused}));
}

void TestSiteSetup::testButton()
{
    QFETCH(QString, answer);
    QFETCH(QString, note);

    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute("/", answer == QLatin1String("404")
                             ? MirrorRoute::body("<html>no</html>", 404)
                             : MirrorRoute::body("<html>" + QByteArray(200000, 'x') + "</html>"));
    QString site = mirror.baseUrl();
    if (answer == QLatin1String("refused")) {
        // Listening without a port number lets the system pick a free one. The server closes at
        // the end of this block, leaving an address where nothing listens, so the connection is
        // refused at once instead of timing out.
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        site = QStringLiteral("https://127.0.0.1:%1/").arg(gone.serverPort());
    }
    // The engine is declared before the dialog that holds a pointer to it, so it outlives the
    // dialog.
    DownloadEngine engine;
    SiteSetupDialog dialog({{built.at(0), site, built.at(2)}, QStringLiteral("me@example.org")},
                           QString(), &engine, nullptr);
    auto *test = dialog.findChild<QPushButton *>(QStringLiteral("siteTestB"));
    auto *noteLabel = dialog.findChild<QLabel *>(QStringLiteral("siteNoteB"));
    QVERIFY(test && noteLabel);
    test->click();
    // The click only starts the request; its answer needs the event loop, which hasn't run yet.
    // The waiting text and the disabled button can therefore be checked here without a race.
    QCOMPARE(noteLabel->text(), QStringLiteral("正在连接…"));
    QVERIFY(!test->isEnabled());
    const QRegularExpression expected(QRegularExpression::anchoredPattern(note));
    // The button is enabled again when the attempt has ended, whether well or badly, so it serves
    // as the sign that the note is final.
    QVERIFY2(QTest::qWaitFor([&] { return test->isEnabled(); }, 15000),
             qPrintable(noteLabel->text()));
    QVERIFY2(expected.match(noteLabel->text()).hasMatch(), qPrintable(noteLabel->text()));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("siteEditB"))->accessibleDescription(),
             noteLabel->text());
    // One press makes exactly one request, for the site's root. In the refused row the mirror
    // isn't the site being tried, so it has nothing to show.
    if (answer != QLatin1String("refused"))
        QCOMPARE(mirror.requestedPaths(), QList<QByteArray>{"/"});
}

void TestSiteSetup::contactAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("usable");

    QTest::newRow("an address") << "help@papers.example.org" << true;
    QTest::newRow("white space around it") << " help@papers.example.org " << true;
    // Empty is refused here, whereas an empty site field falls back to the build's address.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no @") << "help.papers.example.org" << false;
    // An @ alone isn't enough: the part after it needs a dot.
    QTest::newRow("no domain") << "help@papers" << false;
    QTest::newRow("a space inside") << "he lp@papers.example.org" << false;
}

void TestSiteSetup::contactAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, usable);

    // The three sites are usable, so the contact field alone decides whether Save is enabled.
    SiteSetupDialog dialog(
        {{"https://a.org/", "https://b.org/", "https://c.org/"}, QStringLiteral("me@example.org")},
        QString(), nullptr, nullptr);
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("contactEdit"));
    auto *note = dialog.findChild<QLabel *>(QStringLiteral("contactNote"));
    auto *save = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    QVERIFY(edit && note && save);
    QCOMPARE(edit->text(), QStringLiteral("me@example.org"));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QCOMPARE(save->isEnabled(), usable);
    QCOMPARE(note->text().isEmpty(), usable);
    QCOMPARE(edit->accessibleDescription(), note->text());
    if (usable)
        QCOMPARE(dialog.settings().contactEmail, typed.trimmed());
}

// The contact line shows a new address at once, and the next start reads it from the file.
void TestSiteSetup::contactSaved()
{
    OwnSettings settings;
    lintavo w;
    w.show();
    ModalDriver driver;
    // This runs while the dialog is open and before the driver closes it, which makes the typed
    // address part of what is saved. Set after trigger() it would come too late.
    driver.setBeforeAnswer([] {
        auto *edit = QApplication::activeModalWidget()->findChild<QLineEdit *>(
            QStringLiteral("contactEdit"));
        if (!edit)
            return;
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("help@papers.example.org"));
    });
    // The sites are answered unchanged, so the file must hold the [contact] section alone, with no
    // [sites] beside it.
    driver.answerSiteSetup(built);
    w.findChild<QAction *>(QStringLiteral("siteSetupAction"))->trigger();
    const QString line = QStringLiteral("使用遇到问题，请联系：help@papers.example.org");
    QCOMPARE(contactLabel(w)->text(), line);
    QCOMPARE(readAll(settings.settingsFile()),
             QByteArray("[contact]\nemail=help@papers.example.org\n"));
    lintavo again;
    QCOMPARE(contactLabel(again)->text(), line);
}

void TestSiteSetup::nameOffered_data()
{
    // The choice is an index into the dialog's combo box. Index 0 is the default and writes
    // nothing to the file, so only the DOI row expects a [files] section.
    QTest::addColumn<int>("choice"); // in the dialog: 0 the link's name, 1 the DOI
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("the link's, as ever") << 0 << "paper.pdf" << QByteArray();
    // The slash in 10.1038/ng.3596 can't stand in a file name and becomes an underscore.
    QTest::newRow("the DOI") << 1 << "10.1038_ng.3596.pdf" << QByteArray("[files]\nname=doi\n");
}

void TestSiteSetup::nameOffered()
{
    QFETCH(int, choice);
    QFETCH(QString, offered);
    QFETCH(QByteArray, file);

    OwnSettings settings;
    MirrorSession s;
    const QString site = s.mirror.baseUrl();
    s.servePaper(MirrorRoute::body(paper));
    s.driver.setBeforeAnswer([choice] {
        if (auto *names = QApplication::activeModalWidget()->findChild<QComboBox *>(
                QStringLiteral("fileNameChoice")))
            names->setCurrentIndex(choice);
    });
    // All three sites become the mirror, so the file gains a [sites] section as well. That is why
    // the checks below look for [files] and for the file's ending, not for its whole content.
    s.driver.answerSiteSetup({site, site, site});
    s.window->findChild<QAction *>(QStringLiteral("siteSetupAction"))->trigger();
    QCOMPARE(readAll(settings.settingsFile()).contains("[files]"), !file.isEmpty());
    if (!file.isEmpty())
        QVERIFY(readAll(settings.settingsFile()).endsWith(file));
    QVERIFY(s.downloadToEnd(s.savePath(offered)));
    // The saved path was chosen by the test, so the file's existence alone would prove nothing
    // about naming; the name put forward in the save dialog is what shows the choice at work.
    QCOMPARE(s.driver.suggestedNames(), QStringList{offered});
    QCOMPARE(readFile(s.savePath(offered)), paper);
    // Read again at the next start.
    QCOMPARE(readUserSettings(*openUserSettings()).namedByDoi, choice == 1);
}

void TestSiteSetup::notesRead_data()
{
    QTest::addColumn<QColor>("window");
    QTest::addColumn<QColor>("text");

    QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("light grey") << QColor(0xef, 0xef, 0xef) << QColor(0x23, 0x26, 0x29);
    QTest::newRow("dark") << QColor(0x23, 0x26, 0x29) << QColor(0xef, 0xf0, 0xf1);
    QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
}

// Every note, a hint or a reason, reads on the theme's window at 4.5 : 1 at least.
void TestSiteSetup::notesRead()
{
    QFETCH(QColor, window);
    QFETCH(QColor, text);

    // The placeholder colour is set halfway between window and text. For black on white that is a
    // middle grey of about 4 : 1, below the 4.5 asked for, so a note that simply took this colour
    // would fail.
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    // As themes have it: a placeholder colour that would not read by itself.
    palette.setColor(QPalette::PlaceholderText,
                     QColor::fromRgbF((window.redF() + text.redF()) / 2,
                                      (window.greenF() + text.greenF()) / 2,
                                      (window.blueF() + text.blueF()) / 2));
    // The addresses are chosen so that every row has something to say: B is refused for its http,
    // and C lacks its final slash and gets the note on what will be saved.
    SiteSetupDialog dialog({{built.at(0), QStringLiteral("http://b.org/"), "https://c.org"},
                            QStringLiteral("me@example.org")},
                           QStringLiteral("/x/lintavo.conf"), nullptr, nullptr);
    dialog.setPalette(palette);
    // The notes take their colours as they are said.
    dialog.findChild<QLineEdit *>(QStringLiteral("contactEdit"))->setText(QStringLiteral("x"));
    const QStringList notes{"siteNoteA", "siteNoteB", "siteNoteC", "contactNote",
                            "settingsFileLabel"};
    for (const QString &name : notes) {
        auto *note = dialog.findChild<QLabel *>(name);
        // An empty note would pass the contrast check without showing anything, so its text is
        // required first.
        QVERIFY2(note && !note->text().isEmpty(), qPrintable(name));
        // The dialog is never shown and so isn't the active window; naming the Active group gives
        // the colour a user would see in it.
        const QColor shown = note->palette().color(QPalette::Active, QPalette::WindowText);
        const double ratio = contrastRatio(shown, window);
        QVERIFY2(ratio >= 4.5, qPrintable(name + QStringLiteral(": %1").arg(ratio)));
    }
    // The ratio is 1.0 for two colours of equal luminance, so anything above it means that a
    // reason and a hint differ in lightness, not in hue alone.
    QVERIFY(contrastRatio(alarmColour(palette), hintColour(palette)) > 1.0);
}

// The macro supplies main() with an application object, which must exist before any widget is
// made. The moc file included after it is needed because the class with Q_OBJECT is declared in a
// source file, not in a header.
QTEST_MAIN(TestSiteSetup)
#include "tst_sitesetup.moc"
