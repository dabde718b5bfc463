#include "lintavo.h"
#include "lintavo_settings.h"
#include "lintavotestpeer.h"
#include "logic/siteurl.h"
#include "mirrorsession.h"
#include "modaldriver.h"
#include "settings/sites.h"
#include "settings/usersettings.h"
#include "testsettings.h"
#include "tracecapture.h"
#include "windowparts.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <future>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using Peer = LintavoTestPeer;

namespace {
const QString siteA = QStringLiteral(LINTAVO_SITE_A);
const QString siteB = QStringLiteral(LINTAVO_SITE_B);
const QString siteC = QStringLiteral(LINTAVO_SITE_C);
const QString buildEmail = QStringLiteral(LINTAVO_CONTACT_EMAIL);

} // namespace

class TestUserSettings : public QObject {
    Q_OBJECT

private slots:
    void siteUrl_data();
    void siteUrl();
    void read_data();
    void read();
    void standardPlace();
    void noFileNoWrite();
    void notARegularFile_data();
    void notARegularFile();
    void userFileKeptAsWritten_data();
    void userFileKeptAsWritten();

private:
    // A member, so the folder standardPlace() points the program at still exists after that test
    // returns.
    QTemporaryDir config;
};

void TestUserSettings::siteUrl_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // shown beside it; empty: a usable site
    QTest::addColumn<bool>("placeholder");

    const QString notHttps = QStringLiteral("地址须以 https:// 开头（小写）");
    const QString slash = QStringLiteral("地址须以 / 结尾");
    const QString space = QStringLiteral("地址中不能有空格或控制字符");
    const QString noHost = QStringLiteral("地址中缺少主机名");
    QTest::newRow("host") << "https://papers.example.org/"
                          << "" << false;
    QTest::newRow("host and port") << "https://127.0.0.1:8443/"
                                   << "" << false;
    QTest::newRow("path") << "https://example.org/mirror/"
                          << "" << false;
    QTest::newRow("the build's example") << "https://a.lintavo.example/"
                                         << "" << true;
    QTest::newRow("example, in capitals") << "https://A.LINTAVO.EXAMPLE/"
                                          << "" << true;
    QTest::newRow("example, the root's dot") << "https://a.example./"
                                             << "" << true;
    QTest::newRow("example alone") << "https://example/"
                                   << "" << true;
    QTest::newRow("example.com is a real name") << "https://a.example.com/"
                                                << "" << false;
    QTest::newRow("no trailing slash") << "https://example.org" << slash << false;
    QTest::newRow("path without trailing slash") << "https://example.org/mirror" << slash << false;
    QTest::newRow("http") << "http://example.org/" << notHttps << false;
    QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << notHttps << false;
    QTest::newRow("no host") << "https:///" << noHost << false;
    QTest::newRow("only a port") << "https://:8443/" << noHost << false;
    QTest::newRow("user part") << "https://me@example.org/"
                               << QStringLiteral("地址中不能有用户名或密码") << false;
    QTest::newRow("query") << "https://example.org/?a=/"
                           << QStringLiteral("地址中不能有查询部分（“?”及其后）") << false;
    QTest::newRow("fragment") << "https://example.org/#/"
                              << QStringLiteral("地址中不能有片段（“#”及其后）") << false;
    QTest::newRow("space") << "https://exa mple.org/" << space << false;
    QTest::newRow("trailing space") << "https://example.org/ " << space << false;
    QTest::newRow("newline") << "https://example.org/\n" << space << false;
    const QString invisible = QStringLiteral("地址中不能有看不见的字符（如零宽空格）");
    QTest::newRow("a zero-width space inside")
        << QStringLiteral("https://127.0.0.1:8443/\u200b/") << invisible << false;
    QTest::newRow("a right-to-left mark in the host")
        << QStringLiteral("https://exam\u200fple.org/") << invisible << false;
    QTest::newRow("a byte order mark in front")
        << QStringLiteral("\ufeffhttps://example.org/") << invisible << false;
    QTest::newRow("a language tag, beyond the BMP")
        << QStringLiteral("https://example.org/\U000E0001/") << invisible << false;
    const QString port = QStringLiteral("端口须在 1 到 65535 之间");
    QTest::newRow("port 0") << "https://127.0.0.1:0/" << port << false;
    QTest::newRow("port 0, written long") << "https://example.org:00000/m/" << port << false;
    QTest::newRow("port 65536") << "https://example.org:65536/" << port << false;
    QTest::newRow("a port past any number")
        << "https://example.org:99999999999999999999999/" << port << false;
    QTest::newRow("port 0 of an IPv6 host") << "https://[::1]:0/" << port << false;
    QTest::newRow("port 1") << "https://example.org:1/"
                            << "" << false;
    QTest::newRow("port 65535") << "https://[::1]:65535/"
                                << "" << false;
    QTest::newRow("an IPv6 host without a port") << "https://[::1]/"
                                                 << "" << false;
    QTest::newRow("not a URL") << "https://exa%zzmple.org/" << QStringLiteral("地址的写法不对")
                               << false;
    QTest::newRow("file") << "file:///etc/" << notHttps << false;
    QTest::newRow("empty") << "" << QStringLiteral("请填写站点地址") << false;
}

void TestUserSettings::siteUrl()
{
    QFETCH(QString, value);
    QFETCH(QString, problem);
    QFETCH(bool, placeholder);
    QCOMPARE(siteBaseUrlProblem(value), problem);
    // Both functions must agree on each row. An example address counts as valid here; only
    // isPlaceholderSite() tells it apart.
    QCOMPARE(isValidSiteBaseUrl(value), problem.isEmpty());
    QCOMPARE(isPlaceholderSite(value), placeholder);
}

void TestUserSettings::read_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no file at all
    QTest::addColumn<QStringList>("sites");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("trace");

    const QStringList built{siteA, siteB, siteC};
    QTest::newRow("missing file") << QByteArray() << built << buildEmail << QStringList();
    QTest::newRow("empty file") << QByteArray("") << built << buildEmail << QStringList();
    QTest::newRow("all overridden")
        << QByteArray("[sites]\na=https://a.org/\nb=https://b.org:8443/\nc=https://c.org/m/\n"
                      "[contact]\nemail=me@example.org\n")
        << QStringList{"https://a.org/", "https://b.org:8443/", "https://c.org/m/"}
        << "me@example.org" << QStringList();
    QTest::newRow("only b") << QByteArray("[sites]\nb=https://b.org/\n")
                            << QStringList{siteA, "https://b.org/", siteC} << buildEmail
                            << QStringList();
    QTest::newRow("invalid values ignored")
        << QByteArray("[sites]\na=http://a.org/\nb=https://b.org\nc=https://c.org/\n")
        << QStringList{siteA, siteB, "https://c.org/"} << buildEmail
        << QStringList{"设置无效，已忽略： \"sites/a\" \"http://a.org/\"",
                       "设置无效，已忽略： \"sites/b\" \"https://b.org\""};
    QTest::newRow("empty site value ignored") << QByteArray("[sites]\na=\n") << built << buildEmail
                                              << QStringList{"设置无效，已忽略： \"sites/a\" \"\""};
    QTest::newRow("empty address keeps the built one")
        << QByteArray("[contact]\nemail=\n") << built << buildEmail << QStringList();
    QTest::newRow("a comma in the address: the text, not a list")
        << QByteArray("[contact]\nemail=Lintavo help, help@example.org\n") << built
        << "Lintavo help, help@example.org" << QStringList();
    QTest::newRow("commas without spaces")
        << QByteArray("[contact]\nemail=a@example.org,b@example.org\n") << built
        << "a@example.org, b@example.org" << QStringList();
    QTest::newRow("a quoted address is kept exactly")
        << QByteArray("[contact]\nemail=\"a ,b\"\n") << built << "a ,b" << QStringList();
    QTest::newRow("a zero-width space and port 0, as the set-up dialog refuses them")
        << QByteArray("[sites]\na=https://127.0.0.1:8443/\xe2\x80\x8b/\nb=https://127.0.0.1:0/\n")
        << built << buildEmail
        << QStringList{
               QStringLiteral("设置无效，已忽略： \"sites/a\" \"https://127.0.0.1:8443/\\u200B/\""),
               "设置无效，已忽略： \"sites/b\" \"https://127.0.0.1:0/\""};
    QTest::newRow("a site's password is not traced")
        << QByteArray("[sites]\nc=https://u:s3cr3tPW@c.org/\n") << built << buildEmail
        << QStringList{"设置无效，已忽略： \"sites/c\" \"https://u:***@c.org/\""};
    QTest::newRow("a comma in a site: the trace names what was read")
        << QByteArray("[sites]\na=https://a.org/x,y/\n") << built << buildEmail
        << QStringList{"设置无效，已忽略： \"sites/a\" \"https://a.org/x, y/\""};
    QTest::newRow("other keys and groups")
        << QByteArray("[save]\nfolder=/tmp\n[site]\na=https://x.org/\n") << built << buildEmail
        << QStringList();
}

void TestUserSettings::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, sites);
    QFETCH(QString, email);
    QFETCH(QStringList, trace);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lintavo.conf"));
    if (!file.isNull())
        writeFile(path, file);
    TraceCapture lines;
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setIniCodec("UTF-8"); // as the program reads it
        const UserSettings read = readUserSettings(settings);
        QCOMPARE(read.sites, sites);
        QCOMPARE(read.contactEmail, email);
    }
    QCOMPARE(lines.lines(), trace);
    // Reading never writes, not even a missing file.
    QCOMPARE(QFileInfo::exists(path), !file.isNull());
    if (!file.isNull())
        QCOMPARE(readFile(path), file);
}

void TestUserSettings::standardPlace()
{
    QVERIFY(config.isValid());
    useSettingsFolder(config.path());
    const QString path = settingsFileIn(config.path());
    const QByteArray file = "[sites]\na=https://a.org/\nb=https://b.org/\nc=ftp://c.org/\n"
                            "[contact]\nemail=me@example.org\n";
    writeFile(path, file);
    QCOMPARE(openUserSettings()->fileName(), path);

    // Capturing starts before the window is made, because its constructor reads the settings and
    // traces the bad value.
    TraceCapture trace;
    lintavo w;
    QCOMPARE(trace.lines(),
             QStringList{QStringLiteral("设置无效，已忽略： \"sites/c\" \"ftp://c.org/\"")});
    QCOMPARE(Peer::webSite(w), QStringLiteral("https://a.org/"));
    QCOMPARE(contactLabel(w)->text(), QStringLiteral("使用遇到问题，请联系：me@example.org"));
    // Each switch is announced in a message box, which the driver has to be there to handle.
    ModalDriver driver;
    QStringList selected;
    for (int click = 0; click < 3; ++click) {
        switchSiteButton(w)->click();
        selected << Peer::webSite(w);
    }
    // From A the clicks go to B, C and round to A again. The file's ftp address for c was refused,
    // so C is the build's site.
    QCOMPARE(selected, (QStringList{"https://b.org/", siteC, "https://a.org/"}));
    QCOMPARE(readFile(path), file);
}

void TestUserSettings::noFileNoWrite()
{
    QTemporaryDir empty;
    useSettingsFolder(empty.path());
    {
        lintavo w;
        QCOMPARE(Peer::webSite(w), siteA);
        QCOMPARE(contactLabel(w)->text(), QStringLiteral("使用遇到问题，请联系：") + buildEmail);
        ModalDriver driver;
        switchSiteButton(w)->click();
        QCOMPARE(Peer::webSite(w), siteB);
    }
    // The selection is the program's to remember, in its own file.
    QVERIFY(!QFileInfo::exists(settingsFileIn(empty.path())));
    // The state file must be the only entry in its folder, so no other file was left beside it.
    QCOMPARE(QDir(QFileInfo(stateFileIn(empty.path())).path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(stateFileIn(empty.path())).fileName()});
}

void TestUserSettings::notARegularFile_data()
{
    QTest::addColumn<QString>("kind");
#ifdef Q_OS_UNIX
    QTest::newRow("a named pipe") << QStringLiteral("pipe");
    QTest::newRow("a link to a named pipe") << QStringLiteral("link to pipe");
#endif
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void TestUserSettings::notARegularFile()
{
    // Read, a named pipe would block the start until some writer came.
    QFETCH(QString, kind);
    QTemporaryDir folder;
    useSettingsFolder(folder.path());
    const QString path = settingsFileIn(folder.path());
    // Only the folder above is made; what stands at the path itself depends on the row.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
#ifdef Q_OS_UNIX
    const QString pipe = folder.filePath(QStringLiteral("pipe"));
    // Both pipe rows match: the first puts the pipe at the settings path itself, the second puts
    // it elsewhere and links to it from there.
    if (kind.contains(QLatin1String("pipe")))
        QCOMPARE(::mkfifo(QFile::encodeName(kind == "pipe" ? path : pipe).constData(), 0600), 0);
    if (kind == QLatin1String("link to pipe"))
        QVERIFY(QFile::link(pipe, path));
#endif
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));

    TraceCapture trace;
    // Opened on a thread of its own, since opening a pipe for reading blocks until a writer comes;
    // the test can then give up after ten seconds instead of hanging.
    auto opened = std::async(std::launch::async, [] { return openUserSettings(); });
    if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
#ifdef Q_OS_UNIX
        // QFAIL returns from the test, and the future of std::async waits for its thread when
        // destroyed. Without a writer to release the reader, that wait would never end.
        QFile writer(kind == "pipe" ? path : pipe); // lets the blocked reader go
        writer.open(QIODevice::WriteOnly);
#endif
        QFAIL("opening the settings waits for a writer");
    }
    const std::unique_ptr<QSettings> settings = opened.get();
    QCOMPARE(trace.lines(),
             QStringList{QStringLiteral("设置文件不是普通文件，已忽略： \"%1\"").arg(path)});
    const UserSettings read = readUserSettings(*settings);
    QCOMPARE(read.sites, (QStringList{siteA, siteB, siteC}));
    QCOMPARE(read.contactEmail, buildEmail);
    // Nothing is written there, nor beside it.
    settings->setValue(QStringLiteral("sites/a"), siteB);
    // sync() makes QSettings write now if it is going to, so the checks below see the outcome.
    settings->sync();
    const QFileInfo after(path);
    // Existing is not enough: a regular file put in place of the pipe or folder would also pass
    // that half.
    QVERIFY(after.exists() && !after.isFile());
    // QDir lists a pipe only with the System flag, and Hidden brings in any dot file left behind.
    const auto all = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    QCOMPARE(QDir(after.path()).entryList(all), QStringList{after.fileName()});
    // And the window opens with the build's settings.
    lintavo w;
    QCOMPARE(Peer::webSite(w), siteA);
}

void TestUserSettings::userFileKeptAsWritten_data()
{
    QTest::addColumn<QByteArray>("file");

    // Comments, contact ahead of sites and b ahead of a: QSettings drops comments when it rewrites
    // a file, so a rewrite would show in the byte comparison.
    const QByteArray text = "; my mirrors\n[contact]\n; who helps\nemail=论文助手@example.org\n"
                            "[sites]\nb=https://b.org/\na=https://a.org/\n";
    QTest::newRow("UTF-8, comments and my own order") << text;
    QTest::newRow("UTF-8 with a byte order mark") << QByteArray("\xef\xbb\xbf") + text;
    // replace() changes the array in place, so it works on a copy of the constant text.
    QTest::newRow("Windows line ends") << QByteArray(text).replace("\n", "\r\n");
}

void TestUserSettings::userFileKeptAsWritten()
{
    // Read as written, and never rewritten by what the program remembers.
    QFETCH(QByteArray, file);
    QTemporaryDir folder;
    useSettingsFolder(folder.path());
    writeFile(settingsFileIn(folder.path()), file);
    const UserSettings read = readUserSettings(*openUserSettings());
    QCOMPARE(read.contactEmail, QStringLiteral("论文助手@example.org"));
    QCOMPARE(read.sites, (QStringList{"https://a.org/", "https://b.org/", siteC}));
    // A name outside ASCII, to show that the state file holds it as UTF-8 and not as escapes.
    const QString saved = folder.filePath(QStringLiteral("论文"));
    rememberSaveFolder(saved);
    QCOMPARE(rememberedSaveFolder(), saved);
    // Compared as raw bytes, so a lost byte order mark or a changed line end would fail too.
    QCOMPARE(readFile(settingsFileIn(folder.path())), file);
    // The state is readable as it stands: UTF-8, the platform's separators.
    const QByteArray state = readFile(stateFileIn(folder.path()));
    // A backslash starts an escape in an INI file, so it is stored doubled: C:\a would stand as
    // C:\\a. Where the separator is a slash, the replacement finds nothing to change.
    QVERIFY2(state.contains(QDir::toNativeSeparators(saved).toUtf8().replace("\\", "\\\\")),
             state.constData());
}

// Supplies a main() with a QApplication, which the windows made in these tests need. The moc
// output is included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
