#include "expectedboxes.h"
#include "mirrorsession.h"
#include "testsettings.h"
#include "settings/usersettings.h"

#include <QSettings>
#include <QtTest>

#include <memory>

#include <windows.h>

// What only Windows does to a download: its paths (drive letters, back
// slashes, long and non-ASCII names) and its rule that a file another
// program holds open cannot be replaced.
namespace {
const QString doi = QStringLiteral("10.1038/ng.3596");
const QByteArray pagePath = "/10.1038/ng.3596";
const QByteArray pdfPath = "/files/paper.pdf";
const QByteArray userFile = "the file the user already had\n";
const QByteArray paper = pdfBody(200 * 1024);

void servePaper(MirrorSession &s)
{
    s.mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(
                                    s.pdfUrl(pdfPath.mid(1) + "#view=FitH"))));
    s.mirror.setRoute(pdfPath, inChunks(paper, 32 * 1024));
}

// Every entry below `folder`, files and folders, with its relative path.
QStringList everythingIn(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}
} // namespace

class TestWindowsPaths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void savedAtWindowsPath_data();
    void savedAtWindowsPath();
    void replacedAtomically();
    void targetHeldOpenIsKept();
    void settingsLocation();
};

void TestWindowsPaths::initTestCase()
{
    QVERIFY(TestMirror::trustTestAuthority());
}

void TestWindowsPaths::savedAtWindowsPath_data()
{
    QTest::addColumn<QString>("relative"); // below the session's folder, '/' separated
    QTest::addColumn<bool>("nativeSeparators");

    QTest::newRow("plain name, native separators") << QStringLiteral("paper.pdf") << true;
    QTest::newRow("Chinese names with spaces")
        << QStringLiteral("论文 下载/遗传学 论文.pdf") << true;
    // Past MAX_PATH (260), where the plain Windows calls give up.
    QTest::newRow("path longer than 260 characters")
        << QStringLiteral("%1/%2/%3/paper.pdf")
               .arg(QString(90, QLatin1Char('x')), QString(90, QLatin1Char('y')),
                    QString(90, QLatin1Char('z')))
        << false;
}

void TestWindowsPaths::savedAtWindowsPath()
{
    QFETCH(QString, relative);
    QFETCH(bool, nativeSeparators);

    MirrorSession s;
    servePaper(s);
    QString path = s.savePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (nativeSeparators)
        path = QDir::toNativeSeparators(path);
    QVERIFY(path.size() > 2 && path.at(1) == QLatin1Char(':')); // a drive letter
    s.driver.answerSaveDialog(path);
    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(readFile(path), paper);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(path).fileName()});
}

void TestWindowsPaths::replacedAtomically()
{
    // The finished file takes the old one's place in one step: a reader that
    // opens the path meanwhile sees either the old file or the whole new one.
    MirrorSession s;
    s.mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(
                                    s.pdfUrl(pdfPath.mid(1) + "#view=FitH"))));
    s.mirror.setRoute(pdfPath, inChunks(paper, 16 * 1024, 20));
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    QTimer reader;
    QSet<QByteArray> seen;
    connect(&reader, &QTimer::timeout, [&] { seen.insert(readFile(path)); });
    reader.start(1);
    s.driver.answerSaveDialog(QDir::toNativeSeparators(path));
    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    reader.stop();
    seen.insert(readFile(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(readFile(path), paper);
    QVERIFY(seen.contains(userFile));
    QCOMPARE(seen, (QSet<QByteArray>{userFile, paper}));
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
}

void TestWindowsPaths::targetHeldOpenIsKept()
{
    // Another program reads the user's file the Windows way, without letting
    // it be deleted: the new file cannot take its place, and the user must
    // hear so, keep the old file and find no temporary file left.
    MirrorSession s;
    servePaper(s);
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    writeFile(path, userFile);
    const HANDLE held =
        CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                    GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    QVERIFY(held != INVALID_HANDLE_VALUE);
    auto release = qScopeGuard([&] { CloseHandle(held); });
    s.driver.answerSaveDialog(path);
    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{transferFailedBox()});
    const QStringList failures = s.trace.startingWith(QStringLiteral("PDF下载失败："));
    QCOMPARE(failures.size(), 1);
    // The whole transfer arrived; only putting it in place failed.
    QVERIFY2(failures.first().contains(QLatin1String("could not save the file")),
             qPrintable(failures.first()));
    CloseHandle(held);
    release.dismiss();
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(everythingIn(s.folder.path()), QStringList{QStringLiteral("paper.pdf")});
}

void TestWindowsPaths::settingsLocation()
{
    // Where README tells Windows users to look for the settings: Qt's own
    // place, which every other test here has left for a folder of its own.
    useSettingsFolder(userSettingsFolderOutsideTests());
    const std::unique_ptr<QSettings> settings = openUserSettings();
    useSettingsFolder(qEnvironmentVariable("LINTAVO_TEST_SETTINGS"));
    const QString appData = qEnvironmentVariable("APPDATA");
    QVERIFY(!appData.isEmpty());
    QCOMPARE(
        QDir::toNativeSeparators(settings->fileName()).toLower(),
        (QDir::toNativeSeparators(appData) + QStringLiteral("\\Lintavo\\lintavo.ini")).toLower());
}

QTEST_MAIN(TestWindowsPaths)
#include "tst_windowspaths.moc"
