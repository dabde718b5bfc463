/*
 * Checks, in a fresh temporary folder for each row, that a PartFile writes to a hidden file beside
 * the chosen path and puts it in place only on commit. The tests follow one pattern: list the
 * folder, open, write, then commit or abandon, and compare both the names and the content with
 * what was there before. Writers of the same path are told apart by their part files' names and
 * locks, so the order in which the tests open them decides which one wins. The umask and the file
 * size limit belong to the whole process, so whatever changes them puts them back.
 */
#include "engine/partfile.h"
#include "engine/writerlock.h"
#include "mirrorsession.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// The two contents differ, so reading the path back tells whose file it holds.
const QByteArray oldContent = "the file the user already had\n";
const QByteArray newContent = "%PDF-1.7\nthe paper\n%%EOF\n";
// Qt reports the owner's rights twice, as Owner and, for the current user, as User. Both pairs are
// needed for an exact comparison with QFileInfo::permissions().
constexpr QFileDevice::Permissions userOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadUser | QFileDevice::WriteUser;
// What a new file gets under the umask set in init(): 0666 without 022 is 0644.
constexpr QFileDevice::Permissions everyoneReads =
    userOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

QStringList entries(const QString &folder)
{
    // Hidden and System are asked for so that dot files and broken links are listed too; a part
    // file left behind would otherwise go unseen.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A write past a file size limit, as on a full disk: the kernel writes what fits.
bool shortWrite(PartFile &file)
{
    // Expects newContent to have been written once already, to a file opened unbuffered. With its
    // 25 bytes the limit is 35: the file holds 25, the next 25 would reach 50, and only 10 fit. A
    // buffered file would take them all and report no shortfall.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Passing the limit raises SIGXFSZ, which ends the process by default; ignored, it leaves the
    // write to fail or fall short.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = rlim_t(newContent.size()) + 10;
    const bool limitedNow = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    const qint64 written = file.write(newContent);
    // Restored before anything is judged, since the limit and the handler would otherwise apply to
    // every later write, the test log's included.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    return limitedNow && written >= 0 && written < newContent.size();
}

QByteArray contentOf(const QString &path)
{
    // A missing file gets a text of its own, so that it is not confused with an empty one.
    return QFileInfo::exists(path) ? readFile(path) : QByteArray("(nothing)");
}
} // namespace

// The file a download writes: nothing under the chosen name until it is
// committed, and nothing left beside it when it is not.
class TestPartFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void commit_data();
    void commit();
    void notCommitted_data();
    void notCommitted();
    void twoWritersToOnePath();
    void newerWriterElsewhere_data();
    void newerWriterElsewhere();
    void abandonedPartFilesRemoved();
    void nameWithPlaceholders();
    void longName();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    mode_t m_umask = 0;
};

void TestPartFile::init()
{
    // QtTest calls init() and cleanup() around each data row, so no row sees files of another.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_umask = umask(022); // what a new file's permissions depend on
}

void TestPartFile::cleanup()
{
    // Runs after a failed row too, so the umask does not leak into the next one.
    umask(m_umask);
    m_dir.reset();
}

void TestPartFile::commit_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("throughLink");
    // The permissions expected after the commit. Where a file is there first, it is also given
    // them beforehand, and 0600 differs from the 0644 a new file would get, so a commit that lost
    // them would show.
    QTest::addColumn<int>("permissions");

    QTest::newRow("new file") << false << false << int(everyoneReads);
    QTest::newRow("replaces a file, keeping its permissions") << true << false << int(userOnly);
    QTest::newRow("replaces the file a link points to") << true << true << int(userOnly);
}

void TestPartFile::commit()
{
    QFETCH(bool, fileThere);
    QFETCH(bool, throughLink);
    QFETCH(int, permissions);

    const QString target = m_dir->filePath(QStringLiteral("paper.pdf"));
    const QString chosen = throughLink ? m_dir->filePath(QStringLiteral("link.pdf")) : target;
    if (fileThere) {
        writeFile(target, oldContent);
        QVERIFY(QFile::setPermissions(target, QFileDevice::Permissions(permissions)));
    }
    if (throughLink)
        QVERIFY(QFile::link(target, chosen));
    const QStringList before = entries(m_dir->path());
    const QByteArray beforeContent = contentOf(target);

    PartFile file(chosen);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered),
             qPrintable(file.failure().detail));
    // Even when a link was chosen, the name is that of the file behind it; this is what lets the
    // commit replace the file and leave the link alone.
    QCOMPARE(file.fileName(), target);
    // Unbuffered, so the bytes have left the program and the folder can be looked at in mid-write.
    QCOMPARE(file.write(newContent), qint64(newContent.size()));
    // While it is written, the path holds what it held, and one hidden file lies beside it.
    QCOMPARE(contentOf(target), beforeContent);
    const QStringList writing = entries(m_dir->path());
    QCOMPARE(writing.size(), before.size() + 1);
    for (const QString &name : writing)
        if (!before.contains(name))
            QVERIFY2(name.startsWith(QStringLiteral(".paper.pdf.")) &&
                         name.endsWith(QStringLiteral(".part")),
                     qPrintable(name));

    QVERIFY2(file.commit(), qPrintable(file.failure().detail));
    QCOMPARE(readFile(target), newContent);
    QCOMPARE(int(QFileInfo(target).permissions()), permissions);
    // For a new file the list was empty before, so the paper is the only name expected; otherwise
    // the names must be the same as before, with the hidden one gone.
    QCOMPARE(entries(m_dir->path()),
             before.isEmpty() ? QStringList{QStringLiteral("paper.pdf")} : before);
    if (throughLink)
        QCOMPARE(QFileInfo(chosen).symLinkTarget(), target);
}

void TestPartFile::notCommitted_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<QString>("how");

    // Two states of the path times three ways to end make six rows, such as "no file, cancelled".
    for (const bool fileThere : {false, true}) {
        const char *prefix = fileThere ? "file there, " : "no file, ";
        for (const char *how : {"cancelled", "destroyed", "commit after a short write"})
            QTest::addRow("%s%s", prefix, how) << fileThere << QString::fromLatin1(how);
    }
}

void TestPartFile::notCommitted()
{
    QFETCH(bool, fileThere);
    QFETCH(QString, how);

    const QString path = m_dir->filePath(QStringLiteral("paper.pdf"));
    if (fileThere)
        writeFile(path, oldContent);
    const QStringList before = entries(m_dir->path());
    // Held by pointer so that the "destroyed" rows can run the destructor at a chosen moment.
    auto file = std::make_unique<PartFile>(path);
    QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(file->write(newContent), qint64(newContent.size()));
    if (how == QLatin1String("cancelled")) {
        file->cancelWriting();
    } else if (how == QLatin1String("destroyed")) {
        file.reset();
    } else {
        // The write above was the first 25 bytes that shortWrite() counts on. After a short write
        // the commit has to refuse, or a truncated paper would replace the user's file.
        QVERIFY(shortWrite(*file));
        QVERIFY(!file->commit());
        QVERIFY(!file->failure().detail.isEmpty());
    }
    // In the cancelled and short-write rows the PartFile is still alive here, so the hidden file
    // must have been removed by the call itself and not by the destructor.
    QCOMPARE(entries(m_dir->path()), before);
    QCOMPARE(contentOf(path), fileThere ? oldContent : QByteArray("(nothing)"));
}

void TestPartFile::twoWritersToOnePath()
{
    // An abandoned writer takes only its own hidden file with it.
    const QString path = m_dir->filePath(QStringLiteral("paper.pdf"));
    writeFile(path, oldContent);
    auto older = std::make_unique<PartFile>(path);
    PartFile newer(path);
    QVERIFY(older->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QVERIFY(newer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The user's file and one hidden file for each writer: two writers of one path do not share a
    // part file.
    QCOMPARE(entries(m_dir->path()).size(), 3);
    QCOMPARE(older->write("older"), qint64(5));
    older.reset();
    QCOMPARE(entries(m_dir->path()).size(), 2);
    QCOMPARE(newer.write(newContent), qint64(newContent.size()));
    QVERIFY(newer.commit());
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(readFile(path), newContent);
}

void TestPartFile::newerWriterElsewhere_data()
{
    QTest::addColumn<QString>("other"); // what another download does meanwhile
    // Whether the commit of `mine`, the writer in the middle, goes through. It gives way to a
    // newer writer only, not to an older one or to a path that has vanished.
    QTest::addColumn<bool>("committed");

    QTest::newRow("a newer one still writes the path") << "newer writing" << false;
    QTest::newRow("a newer one put its file there already") << "newer done" << false;
    QTest::newRow("an older one still writes the path") << "older writing" << true;
    QTest::newRow("the path removed meanwhile is no newer file") << "removed" << true;
}

void TestPartFile::newerWriterElsewhere()
{
    // Another process's writer is seen by its part file's name and lock only:
    // here a second PartFile, whose lock is as foreign as another process's.
    QFETCH(QString, other);
    QFETCH(bool, committed);
    const QString path = m_dir->filePath(QStringLiteral("paper.pdf"));
    writeFile(path, oldContent);
    const QByteArray theirs = "%PDF-1.7\ntheirs\n%%EOF\n";
    std::unique_ptr<PartFile> older;
    if (other == QLatin1String("older writing")) {
        older = std::make_unique<PartFile>(path);
        QVERIFY(older->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QTest::qWait(2); // a later stamp for this one
    }
    PartFile mine(path);
    QVERIFY(mine.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QCOMPARE(mine.write(newContent), qint64(newContent.size()));
    std::unique_ptr<PartFile> newer;
    if (other.startsWith(QLatin1String("newer"))) {
        // As above, the pause gives the writer opened last the later stamp; without it the two
        // might not be told apart by age.
        QTest::qWait(2);
        newer = std::make_unique<PartFile>(path);
        QVERIFY(newer->open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(newer->write(theirs), qint64(theirs.size()));
        if (other == QLatin1String("newer done"))
            QVERIFY(newer->commit());
    }
    if (other == QLatin1String("removed"))
        QVERIFY(QFile::remove(path));

    QCOMPARE(mine.commit(), committed);
    // A refusal must also be explained as superseded, so that it can be told from a commit that
    // failed on the disk.
    QCOMPARE(mine.supersededElsewhere(), !committed);
    if (other == QLatin1String("newer writing"))
        QVERIFY(newer->commit());
    QCOMPARE(readFile(path), committed ? newContent : theirs);
    // The older writer is still open and its hidden file would be listed, so it goes first. `mine`
    // and `newer` are still alive, but have nothing left beside the path.
    older.reset();
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("paper.pdf")});
}

void TestPartFile::abandonedPartFilesRemoved()
{
    // What a crashed download left for the path goes when a new one begins;
    // a live writer's file, and files that only look alike, stay.
    const QString path = m_dir->filePath(QStringLiteral("paper.pdf"));
    // The form looked for is a dot, the chosen name, a dot, 16 hexadecimal digits and ".part".
    // Each name in `kept` breaks it in one place: the ending, the number of digits, the chosen
    // name or the leading dot.
    const QStringList abandoned{QStringLiteral(".paper.pdf.018c2f3a4b5c1a2b.part"),
                                QStringLiteral(".paper.pdf.018c2f3a4b5c1a2c.part")};
    const QStringList kept{QStringLiteral(".paper.pdf.bak"), QStringLiteral(".paper.pdf.1234.part"),
                           QStringLiteral(".other.pdf.018c2f3a4b5c1a2b.part"),
                           QStringLiteral("paper.pdf.018c2f3a4b5c1a2b.part")};
    for (const QString &name : abandoned + kept)
        writeFile(m_dir->filePath(name), "left behind");
    const QString live = m_dir->filePath(QStringLiteral(".paper.pdf.018c2f3a4b5c1a2d.part"));
    writeFile(live, "being written");
    // The live file's name fits the form exactly, so the lock alone spares it; it has to be held
    // until the folder has been listed.
    WriterLock held;
    QVERIFY(held.take(live));
    // The result is kept in a variable because it owns the new writer: were it dropped, its part
    // file would be gone before the count below.
    const PartFile::Opened opened = PartFile::openFor(path);
    QVERIFY2(opened.file, qPrintable(opened.failure.detail));
    const QStringList left = entries(m_dir->path());
    for (const QString &name : abandoned)
        QVERIFY2(!left.contains(name), qPrintable(name));
    for (const QString &name : kept + QStringList{QFileInfo(live).fileName()})
        QVERIFY2(left.contains(name), qPrintable(name));
    // Four kept, the live one and the new one's own: six names.
    QCOMPARE(left.size(), kept.size() + 2); // and the new one's own
}

void TestPartFile::nameWithPlaceholders()
{
    // The hidden name is made from the chosen one, whatever it holds.
    const QString path = m_dir->filePath(QStringLiteral("%1 %2 paper.pdf"));
    PartFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QStringList writing = entries(m_dir->path());
    QCOMPARE(writing.size(), 1);
    // Building the name with chained QString::arg() calls could fill in the %1 and %2 of the
    // chosen name; they must come through unchanged.
    QVERIFY2(writing.first().startsWith(QStringLiteral(".%1 %2 paper.pdf.")),
             qPrintable(writing.first()));
    QVERIFY(file.commit());
    QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("%1 %2 paper.pdf")});
}

void TestPartFile::longName()
{
    // A name at the file system's limit still gets a hidden file beside it,
    // so that a file already there can be replaced safely.
    const QString name = QString(251, QLatin1Char('x')) + QStringLiteral(".pdf");
    // The name has 251 + 4 = 255 characters, the usual limit. Dots, 16 digits and ".part" would
    // add 23 and make 278, so the hidden name cannot hold the chosen one in full.
    const QString path = m_dir->filePath(name);
    writeFile(path, oldContent);
    PartFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered),
             qPrintable(file.failure().detail));
    QCOMPARE(readFile(path), oldContent);
    QCOMPARE(file.write(newContent), qint64(newContent.size()));
    QVERIFY(file.commit());
    QCOMPARE(readFile(path), newContent);
    QCOMPARE(entries(m_dir->path()), QStringList{name});
}

QTEST_MAIN(TestPartFile)
#include "tst_partfile.moc"
