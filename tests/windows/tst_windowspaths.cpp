#include "expectedboxes.h"
#include "mirrorsession.h"
#include "engine/partfile.h"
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

bool hiddenAttribute(const QString &path)
{
    const DWORD attributes = GetFileAttributesW(
        reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
}
} // namespace

class TestWindowsPaths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void savedAtWindowsPath_data();
    void savedAtWindowsPath();
    void extendedPath_data();
    void extendedPath();
    void replacedAtomically();
    void targetHeldOpenIsKept();
    void partFileHidden_data();
    void partFileHidden();
    void longestNameSaved();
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
    QTest::addColumn<bool>("replacing"); // the user's file is at the path

    QTest::newRow("plain name, native separators") << QStringLiteral("paper.pdf") << true << false;
    QTest::newRow("Chinese names with spaces")
        << QStringLiteral("论文 下载/遗传学 论文.pdf") << true << false;
    // Past MAX_PATH (260), where the plain Windows calls give up.
    const QString longPath = QStringLiteral("%1/%2/%3/paper.pdf")
                                 .arg(QString(90, QLatin1Char('x')), QString(90, QLatin1Char('y')),
                                      QString(90, QLatin1Char('z')));
    QTest::newRow("path longer than 260 characters") << longPath << false << false;
    QTest::newRow("path longer than 260 characters, over the user's file")
        << longPath << true << true;
}

void TestWindowsPaths::savedAtWindowsPath()
{
    QFETCH(QString, relative);
    QFETCH(bool, nativeSeparators);
    QFETCH(bool, replacing);

    MirrorSession s;
    servePaper(s);
    QString path = s.savePath(relative);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    if (replacing)
        writeFile(path, userFile);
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

void TestWindowsPaths::extendedPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extended");

    QTest::newRow("drive, forward slashes") << QStringLiteral("C:/Users/u/paper.pdf")
                                            << QStringLiteral("\\\\?\\C:\\Users\\u\\paper.pdf");
    // Windows takes the extended form as written: "." and ".." must be gone.
    QTest::newRow("dots and doubled separators")
        << QStringLiteral("C:\\a\\.\\b\\..\\c\\\\paper.pdf")
        << QStringLiteral("\\\\?\\C:\\a\\c\\paper.pdf");
    QTest::newRow("network share") << QStringLiteral("\\\\server\\share\\d\\paper.pdf")
                                   << QStringLiteral("\\\\?\\UNC\\server\\share\\d\\paper.pdf");
    QTest::newRow("network share, forward slashes")
        << QStringLiteral("//server/share/paper.pdf")
        << QStringLiteral("\\\\?\\UNC\\server\\share\\paper.pdf");
    QTest::newRow("already extended")
        << QStringLiteral("\\\\?\\D:\\x\\paper.pdf") << QStringLiteral("\\\\?\\D:\\x\\paper.pdf");
    QTest::newRow("relative to the working folder")
        << QStringLiteral("paper.pdf")
        << QStringLiteral("\\\\?\\") +
               QDir::toNativeSeparators(QDir::current().filePath("paper.pdf"));
}

void TestWindowsPaths::extendedPath()
{
    QFETCH(QString, path);
    QFETCH(QString, extended);
    QCOMPARE(PartFile::extendedPath(path), extended);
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

void TestWindowsPaths::partFileHidden_data()
{
    QTest::addColumn<bool>("replacing"); // the user's file is at the path

    QTest::newRow("new file") << false;
    QTest::newRow("replacing the user's file") << true;
}

void TestWindowsPaths::partFileHidden()
{
    // Hidden while it is written, as a leading dot hides it on Linux; the
    // paper under its own name is not.
    QFETCH(bool, replacing);

    MirrorSession s;
    s.mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(
                                    s.pdfUrl(pdfPath.mid(1) + "#view=FitH"))));
    s.mirror.setRoute(pdfPath, inChunks(paper, 16 * 1024, 30));
    const QString path = s.savePath(QStringLiteral("paper.pdf"));
    if (replacing)
        writeFile(path, userFile);
    // A leading dot hides nothing here, as on Windows (and not as in Wine's defaults).
    const QString dotted = s.savePath(QStringLiteral(".dotted"));
    writeFile(dotted, "x");
    QVERIFY(!hiddenAttribute(dotted));
    QVERIFY(QFile::remove(dotted));

    // Looked at only part-written: between its making and its hiding, and
    // its showing and its renaming, no byte is written.
    QSet<QString> parts;
    bool allHidden = true;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, [&] {
        const QFileInfoList found =
            QDir(s.folder.path())
                .entryInfoList({QStringLiteral(".paper.pdf.*.part")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo &part : found) {
            if (part.size() == 0 || part.size() >= paper.size())
                continue;
            parts.insert(part.fileName());
            allHidden = allHidden && hiddenAttribute(part.filePath());
        }
    });
    watcher.start(5);
    s.driver.answerSaveDialog(QDir::toNativeSeparators(path));
    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    watcher.stop();
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(parts.size(), 1);
    QVERIFY(allHidden);
    QCOMPARE(readFile(path), paper);
    QVERIFY(!hiddenAttribute(path));
    QVERIFY(!QFileInfo(path).isHidden());
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
}

void TestWindowsPaths::longestNameSaved()
{
    // NTFS takes 255 UTF-16 units in a name: the hidden file's name is
    // shortened to fit beside it, the paper keeps its own.
    MirrorSession s;
    servePaper(s);
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".pdf");
    const QString path = s.savePath(name);
    s.driver.answerSaveDialog(QDir::toNativeSeparators(path));
    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(readFile(path), paper);
    QCOMPARE(s.filesInFolder(), QStringList{name});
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
