/*
 * Tests where the save dialog opens and what name the paper ends up with. The tables for choice()
 * and completedName() call the two plain functions directly, without a window. The other tests
 * click through a whole download against a local mirror, where a driver answers the dialogs and a
 * hook looks at each one before it is answered. Answers and hooks therefore have to be set before
 * the download starts. A folder is remembered only after a paper was saved in it, and a name is
 * completed or refused before anything is written.
 */
#include "expectedboxes.h"
#include "logic/savefolder.h"
#include "logic/savename.h"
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
// Has to stay the DOI behind a slash, since that is the path the mirror is asked for.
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
    void completedName_data();
    void completedName();
    void dialogOffersPdf();
    void chosenName_data();
    void chosenName();
};

// The rows fix the order: the remembered folder, then the download folder, then home. A folder
// that is unset and one that no longer exists are passed over alike.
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
    // Turns a row's word into a path: empty stays empty, "gone" gives a path that is never
    // created, and any other word a folder that really exists.
    const auto place = [&](const QString &name) {
        if (name.isEmpty())
            return QString();
        const QString path =
            root.filePath(name == QLatin1String("gone") ? "gone-" + expected : name);
        if (name != QLatin1String("gone"))
            QDir().mkpath(path);
        return path;
    };
    // Made in every row, since it is the last resort and must be there to be chosen.
    const QString home = place(QStringLiteral("home"));
    const QString rememberedPath = place(remembered);
    const QString downloadsPath = place(downloads);
    // A word misspelled in the expected column finds no entry and gives an empty path, so the row
    // fails instead of passing by chance.
    const QHash<QString, QString> paths{
        {"remembered", rememberedPath}, {"downloads", downloadsPath}, {"home", home}};
    QCOMPARE(saveDialogFolder(rememberedPath, downloadsPath, home), paths.value(expected));
}

// Each row runs three attempts: a save that works, the row's own case, and a cancelled dialog that
// only shows which folder is offered by then.
void TestSaveFolder::rememberedAfterSave_data()
{
    QTest::addColumn<MirrorRoute>("second");    // the PDF of the second attempt
    QTest::addColumn<bool>("answered");         // false: the second dialog is cancelled
    QTest::addColumn<bool>("secondRemembered"); // else the first folder stays

    const MirrorRoute plain = MirrorRoute::body(paper);
    MirrorRoute cut = plain;
    // Only 1000 of the paper's 65536 bytes arrive.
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
    // Comes before the session is made, so that the window starts with no remembered folder and
    // the user's own settings are left alone.
    useSettingsFolder(config.path());
#ifdef Q_OS_WIN
    // The known Downloads folder cannot be moved for one program.
    const QString downloadFolder =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
#else
    // Made absolute in the same way as the dialog's folder below, so that the two can be compared
    // as text.
    const QString downloadFolder = QDir(downloads.path()).absolutePath();
    {
        // QStandardPaths reads the download folder from this file. The inner block closes it, so
        // the line is on the disk before the first dialog asks.
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads.path()) + "\"\n");
    }
#endif
    MirrorSession s;
    // The fragment behind the # is never sent to a server, so the route below has none, and it
    // must not turn up in the name the dialog suggests.
    s.mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(
                                    s.pdfUrl("files/paper.pdf#view=FitH"))));
    s.mirror.setRoute("/files/paper.pdf", MirrorRoute::body(paper));
    QList<DialogStart> starts;
    // Notes the folder and name each save dialog came up with, before the driver types its own;
    // message boxes are passed over. The field is looked up by the name it has in Qt's own dialog,
    // so a native one would not do.
    s.driver.setBeforeAnswer([&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
            starts << DialogStart{dialog->directory().absolutePath(),
                                  dialog->findChild<QLineEdit *>("fileNameEdit")->text()};
    });
    const QString first = s.folder.filePath(QStringLiteral("first"));
    const QString later = s.folder.filePath(QStringLiteral("later"));
    // Both must exist: a remembered folder that is missing would be passed over, as choice()
    // shows.
    QVERIFY(QDir().mkpath(first) && QDir().mkpath(later));

    s.driver.answerSaveDialog(first + QStringLiteral("/paper.pdf"));
    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    QCOMPARE(s.driver.boxes().last(), savedBox());
    QCOMPARE(rememberedSaveFolder(), first);

    // Only the PDF changes. The page still leads to it, so the dialog opens as before and the
    // attempt fails after a folder was chosen.
    s.mirror.setRoute("/files/paper.pdf", second);
    if (answered)
        s.driver.answerSaveDialog(later + QStringLiteral("/paper.pdf"));
    else
        s.driver.cancelSaveDialog();
    s.download(doi);
    // A cancelled dialog brings no second box, and waiting for one would only run out of time.
    if (answered)
        QVERIFY(s.driver.waitForBoxes(2));
    QCOMPARE(rememberedSaveFolder(), secondRemembered ? later : first);

    // Nothing is to be saved here: the dialog is opened for the hook to record its folder.
    s.driver.cancelSaveDialog();
    s.download(doi);
    QCOMPARE(starts.size(), 3);
    QCOMPARE(starts.at(0).folder, downloadFolder);
    QCOMPARE(starts.at(1).folder, first);
    // The third dialog agrees with what was remembered: after a failed or cancelled second attempt
    // it is still the first folder.
    QCOMPARE(starts.at(2).folder, secondRemembered ? later : first);
    for (const DialogStart &start : starts)
        QCOMPARE(start.name, QStringLiteral("paper.pdf"));
    // The folder is the program's state, apart from the user's own file.
    QVERIFY(!QFileInfo::exists(settingsFileIn(config.path())));
    // Opened as a plain INI file, past the program's own functions, to show that the folder is the
    // single key kept there.
    QSettings state(stateFileIn(config.path()), QSettings::IniFormat);
    QCOMPARE(state.allKeys(), QStringList{QStringLiteral("save/folder")});
    QCOMPARE(state.value(QStringLiteral("save/folder")).toString(),
             QDir::toNativeSeparators(secondRemembered ? later : first));
}

// Dots and spaces at the end are dropped first. What follows depends on the filter: with PDF files
// a missing or half-typed suffix is completed, with all files a suffix the user typed stays.
void TestSaveFolder::completedName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("pdfFilter");   // false: all files
    QTest::addColumn<QString>("expected"); // empty: refused

    const QString folder = QStringLiteral("/home/u/论文/");
    QTest::newRow("a PDF's name") << "paper.pdf" << true << "paper.pdf";
    // A whole suffix is kept in the user's own case; only one that has to be completed is written
    // in lower case, as in the NG.3596.PD row.
    QTest::newRow("upper case suffix") << "paper.PDF" << true << "paper.PDF";
    QTest::newRow("cut after a dot") << "ng.3596." << true << "ng.3596.pdf";
    // A name that ends in a dot counts as cut short under either filter, so it gets the suffix
    // here too.
    QTest::newRow("cut after its dot, all files") << "ng.3596." << false << "ng.3596.pdf";
    QTest::newRow("cut in the suffix") << "ng.3596.p" << true << "ng.3596.pdf";
    QTest::newRow("cut in the suffix, upper case") << "NG.3596.PD" << true << "NG.3596.pdf";
    // The 3596 belongs to the DOI, but looks like a suffix. With the PDF filter it is not taken
    // for one, and .pdf is added behind it.
    QTest::newRow("lost its suffix") << "ng.3596" << true << "ng.3596.pdf";
    QTest::newRow("trailing space") << "遗传学 论文 " << true << "遗传学 论文.pdf";
    // The name is trimmed down to paper.pdf, which is already complete, so no second suffix
    // follows.
    QTest::newRow("trailing dots and spaces") << "paper.pdf. . " << true << "paper.pdf";
    QTest::newRow("no suffix") << "paper" << true << "paper.pdf";
    QTest::newRow("another suffix, PDF files") << "paper.txt" << true << "paper.txt.pdf";
    QTest::newRow("another suffix, all files") << "paper.txt" << false << "paper.txt";
    QTest::newRow("cut in the suffix, all files") << "paper.pd" << false << "paper.pd";
    // Nothing is left after trimming, and the empty result stands for a refusal.
    QTest::newRow("dots alone") << "..." << true << "";
    QTest::newRow("spaces alone") << "   " << true << "";
    QTest::newRow("a dot and spaces, all files") << " . " << false << "";
    QTest::newRow("nothing") << "" << true << "";

    // Only the name is looked at: a folder may end as it likes.
    QTest::newRow("folder with a trailing dot")
        << QStringLiteral("/data/v1./ng.3596") << true << QStringLiteral("/data/v1./ng.3596.pdf");
    QTest::newRow("in a folder") << folder + "ng.3596." << true << folder + "ng.3596.pdf";
    // Two dots would mean the folder above. The whole path comes back empty, not the folder
    // without a name.
    QTest::newRow("in a folder, refused") << folder + ".." << true << "";
}

void TestSaveFolder::completedName()
{
    QFETCH(QString, chosen);
    QFETCH(bool, pdfFilter);
    QFETCH(QString, expected);
    QCOMPARE(completedSavePath(chosen, pdfFilter), expected);
}

void TestSaveFolder::dialogOffersPdf()
{
    // PDF files first, all files beside; a name typed bare becomes a PDF's.
    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    QStringList filters;
    QString selected, suffix;
    s.driver.setBeforeAnswer([&] {
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            suffix = dialog->defaultSuffix();
        }
    });
    // Typed without a suffix, while the file found at the end has one.
    s.driver.answerSaveDialog(s.savePath(QStringLiteral("遗传学")));
    s.download(doi);
    QVERIFY(s.waitForEnd());
    QCOMPARE(filters,
             (QStringList{QStringLiteral("PDF 文件 (*.pdf)"), QStringLiteral("所有文件 (*)")}));
    // The PDF filter is the one preselected, so a user who never touches the list gets the PDF
    // rules.
    QCOMPARE(selected, filters.value(0));
    QCOMPARE(suffix, QStringLiteral("pdf"));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    // Exactly one file: nothing is left under the bare name.
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("遗传学.pdf")});
}

// A few of the cases from completedName_data(), this time typed into the real dialog and followed
// to the file on the disk.
void TestSaveFolder::chosenName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("allFiles"); // the dialog's second filter chosen
    QTest::addColumn<QString>("saved"); // the paper's name; empty: refused

    QTest::newRow("cut after a dot") << "ng.3596." << false << "ng.3596.pdf";
    QTest::newRow("cut in the suffix") << "ng.3596.pd" << false << "ng.3596.pdf";
    QTest::newRow("trailing space") << "paper.pdf " << false << "paper.pdf";
    QTest::newRow("another suffix, all files") << "paper.bin" << true << "paper.bin";
#ifndef Q_OS_WIN
    // Windows reads a name of dots as the folder itself: no dialog there hands one back.
    QTest::newRow("dots alone") << "..." << false << "";
#endif
}

void TestSaveFolder::chosenName()
{
    // The name the paper is saved under is the one the box tells; a name
    // that cannot be is refused before anything is written, the user's
    // file of that folder left as it was.
    QFETCH(QString, typed);
    QFETCH(bool, allFiles);
    QFETCH(QString, saved);

    MirrorSession s;
    s.servePaper(MirrorRoute::body(paper));
    // Bears the very name that "ng.3596." and "ng.3596.pd" are completed to, so some rows replace
    // it and the others must not touch it.
    const QString userFile = s.placeUserFile(QStringLiteral("ng.3596.pdf"));
    const QByteArray before = readFile(userFile);
    // The filter has to be switched while the dialog is open and before the name is accepted;
    // index 1 is the entry for all files.
    if (allFiles)
        s.driver.setBeforeAnswer([] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                dialog->selectNameFilter(dialog->nameFilters().value(1));
        });
    s.driver.answerSaveDialog(s.savePath(typed));
    s.download(doi);
    QVERIFY(s.waitForEnd());
    // Holds for both outcomes: a refused name may not leave the early download behind either.
    QVERIFY(MirrorSession::earlyFilesLeft().isEmpty());
    if (saved.isEmpty()) {
        QCOMPARE(s.driver.boxes(), QList<SeenModal>{saveFailedBox()});
        QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("ng.3596.pdf")});
        QCOMPARE(readFile(userFile), before);
        return;
    }
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    QCOMPARE(readFile(s.savePath(saved)), paper);
    // The box has to tell the completed path: for "paper.pdf " that is the one without the space.
    QVERIFY(
        s.driver.boxes().first().informative.endsWith(QDir::toNativeSeparators(s.savePath(saved))));
    // Where the paper was saved under this same name it has taken the user file's place, so the
    // old bytes are expected only in the other rows.
    if (saved != QLatin1String("ng.3596.pdf"))
        QCOMPARE(readFile(userFile), before);
}

QTEST_MAIN(TestSaveFolder)
#include "tst_savefolder.moc"
