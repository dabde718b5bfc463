#include "lintavo.h"
#include "lintavo_settings.h"
#include "lintavotestpeer.h"
#include "logic/siteurl.h"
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

using Peer = LintavoTestPeer;

namespace {
const QString siteA = QStringLiteral(LINTAVO_SITE_A);
const QString siteB = QStringLiteral(LINTAVO_SITE_B);
const QString siteC = QStringLiteral(LINTAVO_SITE_C);
const QString buildEmail = QStringLiteral(LINTAVO_CONTACT_EMAIL);

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}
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

private:
    QTemporaryDir config;
};

void TestUserSettings::siteUrl_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");

    QTest::newRow("host") << "https://papers.example.org/" << true;
    QTest::newRow("host and port") << "https://127.0.0.1:8443/" << true;
    QTest::newRow("path") << "https://example.org/mirror/" << true;
    QTest::newRow("no trailing slash") << "https://example.org" << false;
    QTest::newRow("path without trailing slash") << "https://example.org/mirror" << false;
    QTest::newRow("http") << "http://example.org/" << false;
    QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << false;
    QTest::newRow("no host") << "https:///" << false;
    QTest::newRow("only a port") << "https://:8443/" << false;
    QTest::newRow("user part") << "https://me@example.org/" << false;
    QTest::newRow("query") << "https://example.org/?a=/" << false;
    QTest::newRow("fragment") << "https://example.org/#/" << false;
    QTest::newRow("space") << "https://exa mple.org/" << false;
    QTest::newRow("trailing space") << "https://example.org/ " << false;
    QTest::newRow("newline") << "https://example.org/\n" << false;
    QTest::newRow("file") << "file:///etc/" << false;
    QTest::newRow("empty") << "" << false;
}

void TestUserSettings::siteUrl()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);
    QCOMPARE(isValidSiteBaseUrl(value), valid);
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
        writeAll(path, file);
    TraceCapture lines;
    {
        const QSettings settings(path, QSettings::IniFormat);
        const UserSettings read = readUserSettings(settings);
        QCOMPARE(read.sites, sites);
        QCOMPARE(read.contactEmail, email);
    }
    QCOMPARE(lines.lines(), trace);
    // Reading never writes, not even a missing file.
    QCOMPARE(QFileInfo::exists(path), !file.isNull());
    if (!file.isNull())
        QCOMPARE(readAll(path), file);
}

void TestUserSettings::standardPlace()
{
    QVERIFY(config.isValid());
    useSettingsFolder(config.path());
    const QString path = settingsFileIn(config.path());
    const QByteArray file = "[sites]\na=https://a.org/\nb=https://b.org/\nc=ftp://c.org/\n"
                            "[contact]\nemail=me@example.org\n";
    writeAll(path, file);
    QCOMPARE(openUserSettings()->fileName(), path);

    TraceCapture trace;
    lintavo w;
    QCOMPARE(trace.lines(),
             QStringList{QStringLiteral("设置无效，已忽略： \"sites/c\" \"ftp://c.org/\"")});
    QCOMPARE(Peer::webSite(w), QStringLiteral("https://a.org/"));
    QCOMPARE(contactLabel(w)->text(), QStringLiteral("使用遇到问题，请联系：me@example.org"));
    ModalDriver driver;
    QStringList selected;
    for (int click = 0; click < 3; ++click) {
        switchSiteButton(w)->click();
        selected << Peer::webSite(w);
    }
    QCOMPARE(selected, (QStringList{"https://b.org/", siteC, "https://a.org/"}));
    QCOMPARE(readAll(path), file);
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
    QCOMPARE(QDir(empty.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
