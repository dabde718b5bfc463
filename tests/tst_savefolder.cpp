#include "expectedboxes.h"
#include "logic/savefolder.h"
#include "mirrorsession.h"
#include "settings/usersettings.h"
#include "testsettings.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString doi = QStringLiteral("10.1038/ng.3596");
const QByteArray pagePath = "/10.1038/ng.3596";
const QByteArray paper = pdfBody(64 * 1024);

// The folder and the name a save dialog opened with.
struct DialogStart {
    QString folder;
    QString name;
};
} // namespace

class TestSaveFolder : public QObject {
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void rememberedAfterSave_data();
    void rememberedAfterSave();
};

void TestSaveFolder::choice_data()
{
    QTest::addColumn<QString>("remembered"); // "gone": a folder that no longer exists
    QTest::addColumn<QString>("downloads");  // "gone" likewise
    QTest::addColumn<QString>("expected");   // "remembered", "downloads" or "home"

    QTest::newRow("first time") << ""
                                << "downloads"
                                << "downloads";
    QTest::newRow("first time, no download folder") << ""
                                                    << ""
                                                    << "home";
    QTest::newRow("first time, download folder missing") << ""
                                                         << "gone"
                                                         << "home";
    QTest::newRow("after a save") << "remembered"
                                  << "downloads"
                                  << "remembered";
    QTest::newRow("after a save, no download folder") << "remembered"
                                                      << ""
                                                      << "remembered";
    QTest::newRow("remembered folder removed") << "gone"
                                               << "downloads"
                                               << "downloads";
    QTest::newRow("both gone") << "gone"
                               << "gone"
                               << "home";
}

void TestSaveFolder::choice()
{
    QFETCH(QString, remembered);
    QFETCH(QString, downloads);
    QFETCH(QString, expected);

    QTemporaryDir root;
    const auto place = [&](const QString &name) {
        if (name.isEmpty())
            return QString();
        const QString path =
            root.filePath(name == QLatin1String("gone") ? "gone-" + expected : name);
        if (name != QLatin1String("gone"))
            QDir().mkpath(path);
        return path;
    };
    const QString home = place(QStringLiteral("home"));
    const QString rememberedPath = place(remembered);
    const QString downloadsPath = place(downloads);
    const QHash<QString, QString> paths{
        {"remembered", rememberedPath}, {"downloads", downloadsPath}, {"home", home}};
    QCOMPARE(saveDialogFolder(rememberedPath, downloadsPath, home), paths.value(expected));
}

void TestSaveFolder::rememberedAfterSave_data()
{
    QTest::addColumn<MirrorRoute>("second");    // the PDF of the second attempt
    QTest::addColumn<bool>("answered");         // false: the second dialog is cancelled
    QTest::addColumn<bool>("secondRemembered"); // else the first folder stays

    const MirrorRoute plain = MirrorRoute::body(paper);
    MirrorRoute cut = plain;
    cut.dropAfterBytes = 1000;
    QTest::newRow("saved again") << plain << true << true;
    QTest::newRow("PDF 404") << MirrorRoute::body("<html>gone</html>", 404) << true << false;
    QTest::newRow("HTML instead of a PDF") << MirrorRoute::body("<html></html>") << true << false;
    QTest::newRow("PDF cut short") << cut << true << false;
    QTest::newRow("dialog cancelled") << plain << false << false;
}

void TestSaveFolder::rememberedAfterSave()
{
    QFETCH(MirrorRoute, second);
    QFETCH(bool, answered);
    QFETCH(bool, secondRemembered);

    QTemporaryDir config, downloads;
    useSettingsFolder(config.path());
#ifdef Q_OS_WIN
    // The known Downloads folder cannot be moved for one program.
    const QString downloadFolder =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
#else
    const QString downloadFolder = QDir(downloads.path()).absolutePath();
    {
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads.path()) + "\"\n");
    }
#endif
    MirrorSession s;
    s.mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(
                                    s.pdfUrl("files/paper.pdf#view=FitH"))));
    s.mirror.setRoute("/files/paper.pdf", MirrorRoute::body(paper));
    QList<DialogStart> starts;
    s.driver.setBeforeAnswer([&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            starts << DialogStart{dialog->directory().absolutePath(),
                                  dialog->findChild<QLineEdit *>("fileNameEdit")->text()};
    });
    const QString first = s.folder.filePath(QStringLiteral("first"));
    const QString later = s.folder.filePath(QStringLiteral("later"));
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(later));

    s.driver.answerSaveDialog(first + QStringLiteral("/paper.pdf"));
    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    QCOMPARE(s.driver.boxes().last(), savedBox());
    QCOMPARE(rememberedSaveFolder(), first);

    s.mirror.setRoute("/files/paper.pdf", second);
    if (answered)
        s.driver.answerSaveDialog(later + QStringLiteral("/paper.pdf"));
    else
        s.driver.cancelSaveDialog();
    s.download(doi);
    if (answered)
        QVERIFY(s.driver.waitForBoxes(2));
    QCOMPARE(rememberedSaveFolder(), secondRemembered ? later : first);

    s.driver.cancelSaveDialog();
    s.download(doi);
    QCOMPARE(starts.size(), 3);
    QCOMPARE(starts.at(0).folder, downloadFolder);
    QCOMPARE(starts.at(1).folder, first);
    QCOMPARE(starts.at(2).folder, secondRemembered ? later : first);
    for (const DialogStart &start : starts)
        QCOMPARE(start.name, QStringLiteral("paper.pdf"));
    // The folder is the program's state, apart from the user's own file.
    QVERIFY(!QFileInfo::exists(settingsFileIn(config.path())));
    QSettings state(stateFileIn(config.path()), QSettings::IniFormat);
    QCOMPARE(state.allKeys(), QStringList{QStringLiteral("save/folder")});
    QCOMPARE(state.value(QStringLiteral("save/folder")).toString(),
             QDir::toNativeSeparators(secondRemembered ? later : first));
}

QTEST_MAIN(TestSaveFolder)
#include "tst_savefolder.moc"
