// A reading list in the engine, without a window: local mirrors that have
// some of the papers, the folder as the list finds it and leaves it.
#include "engine/downloadengine.h"
#include "engine/liststore.h"
#include "engine/readinglist.h"
#include "failureprint.h"
#include "logic/listrules.h"
#include "mirrorsession.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray paperOf(int n)
{
    return pdfBody(64 * 1024 + n);
}

// A mirror and the papers it has; it has no page for any other DOI.
struct Mirror {
    TestMirror server;

    Mirror()
    {
        if (!server.listen())
            qFatal("the test mirror could not start");
        server.setFallback(MirrorRoute::body("<html>not here</html>", 404));
    }
    // The paper under `doi`, its link ending in `file`.
    void has(const QString &doi, const QByteArray &paper, const QByteArray &file,
             qint64 bytesPerSecond = 0)
    {
        const QByteArray pdf = "/files/" + doi.toUtf8().replace('/', '-') + "/" + file;
        server.setRoute("/" + doi.toUtf8(),
                        MirrorRoute::body(MirrorSession::articlePage(server.baseUrl().toUtf8() +
                                                                     pdf.mid(1) + "#view=FitH")));
        MirrorRoute route = MirrorRoute::body(paper);
        route.bytesPerSecond = bytesPerSecond;
        server.setRoute(pdf, route);
    }
    QString address() const { return server.baseUrl(); }
    // The DOIs whose pages were asked, in order.
    QStringList pagesAsked() const
    {
        QStringList dois;
        for (const QByteArray &path : server.requestedPaths())
            if (!path.startsWith("/files/"))
                dois << QString::fromUtf8(path.mid(1));
        return dois;
    }
    int pdfsAsked() const
    {
        int count = 0;
        for (const QByteArray &path : server.requestedPaths())
            count += path.startsWith("/files/");
        return count;
    }
};

bool runToEnd(ReadingList &list)
{
    bool ended = false;
    const QMetaObject::Connection done =
        QObject::connect(&list, &ReadingList::finished, [&] { ended = true; });
    list.start();
    const bool finished = QTest::qWaitFor([&] { return ended && !list.isRunning(); }, 60000);
    QObject::disconnect(done);
    return finished;
}

QString stateOf(const ListRow &row)
{
    return rowStateText(row);
}

// Hidden part files and anything else the folder has but the papers.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

class TestReadingList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyMirrorInTurn_data();
    void everyMirrorInTurn();
    void twoPapersAtOncePerMirror();
    void theFolderAsFound();
    void namedByTheLink();
    void stoppedAndGoneOn();
    void keptForTheNextStart();

private:
    QString m_refused;
};

void TestReadingList::initTestCase()
{
    QVERIFY(TestMirror::trustTestAuthority());
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    m_refused = QStringLiteral("https://127.0.0.1:%1/").arg(closed.serverPort());
}

void TestReadingList::everyMirrorInTurn_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<QStringList>("states"); // of 10.9/a to 10.9/d
    QTest::addColumn<QList<int>>("givenBy");
    QTest::addColumn<QList<QStringList>>("asked"); // each mirror's pages, in order

    // A has a and b, B has c, C refuses every connection; none has d.
    const QString saved = QStringLiteral("已保存");
    const QString refused =
        QStringLiteral("失败：") + failureReason({FailureKind::ConnectionRefused});
    const QString gone404 =
        QStringLiteral("失败：") + failureReason({FailureKind::HttpStatus, 404});
    QTest::newRow("from A") << 0 << QStringList{saved, saved, saved, refused}
                            << QList<int>{0, 0, 1, 2}
                            << QList<QStringList>{{"10.9/a", "10.9/b", "10.9/c", "10.9/d"},
                                                  {"10.9/c", "10.9/d"},
                                                  {}};
    QTest::newRow("from B, round to A")
        << 1 << QStringList{saved, saved, saved, gone404} << QList<int>{0, 0, 1, 0}
        << QList<QStringList>{
               {"10.9/a", "10.9/b", "10.9/d"}, {"10.9/a", "10.9/b", "10.9/c", "10.9/d"}, {}};
}

void TestReadingList::everyMirrorInTurn()
{
    QFETCH(int, first);
    QFETCH(QStringList, states);
    QFETCH(QList<int>, givenBy);
    QFETCH(QList<QStringList>, asked);

    Mirror a, b;
    a.has("10.9/a", paperOf(1), "a.pdf");
    a.has("10.9/b", paperOf(2), "b.pdf");
    b.has("10.9/c", paperOf(3), "c.pdf");
    QTemporaryDir folder;
    DownloadEngine engine;
    ReadingList list(&engine, {a.address(), b.address(), m_refused});
    list.setFolder(folder.path());
    list.add({"10.9/a", "10.9/b", "10.9/c", "10.9/d"}, first);
    QVERIFY(runToEnd(list));

    QStringList seen;
    QList<int> mirrors;
    for (const ListRow &row : list.rows()) {
        seen << stateOf(row);
        mirrors << row.mirror;
    }
    QCOMPARE(seen, states);
    QCOMPARE(mirrors, givenBy);
    QStringList aPages = a.pagesAsked(), bPages = b.pagesAsked();
    aPages.sort();
    bPages.sort();
    QCOMPARE(aPages, asked[0]);
    QCOMPARE(bPages, asked[1]);
    for (int n = 0; n < 3; ++n)
        QCOMPARE(readFile(list.rows()[n].path), paperOf(n + 1));
    QCOMPARE(filesIn(folder.path()), (QStringList{"10.9_a.pdf", "10.9_b.pdf", "10.9_c.pdf"}));
}

void TestReadingList::twoPapersAtOncePerMirror()
{
    // Each paper takes a while: a third is asked for only once one has ended.
    Mirror a;
    QStringList dois;
    for (int n = 0; n < 5; ++n) {
        dois << QStringLiteral("10.9/p%1").arg(n);
        a.has(dois.last(), paperOf(n), "p.pdf", 400 * 1024);
    }
    QTemporaryDir folder;
    DownloadEngine engine;
    ReadingList list(&engine, {a.address(), m_refused, m_refused});
    list.setFolder(folder.path());
    list.add(dois, 0);
    QList<int> endedAtEachPage;
    connect(&a.server, &TestMirror::requestReceived, this, [&](const QByteArray &path) {
        if (!path.startsWith("/files/"))
            endedAtEachPage << list.count(RowState::Saved);
    });
    QVERIFY(runToEnd(list));
    QCOMPARE(list.count(RowState::Saved), 5);
    QCOMPARE(endedAtEachPage.size(), 5);
    for (int page = 2; page < 5; ++page)
        QVERIFY2(endedAtEachPage[page] >= page - 1,
                 qPrintable(QStringLiteral("page %1 asked with %2 ended")
                                .arg(page)
                                .arg(endedAtEachPage[page])));
}

void TestReadingList::theFolderAsFound()
{
    // A whole PDF under a paper's name is that paper: not asked again. A
    // file of another kind there is never replaced.
    Mirror a;
    a.has("10.9/a", paperOf(1), "a.pdf");
    a.has("10.9/b", paperOf(2), "b.pdf");
    a.has("10.9/c", paperOf(3), "c.pdf");
    QTemporaryDir folder;
    const QDir dir(folder.path());
    writeFile(dir.filePath("10.9_a.pdf"), paperOf(1));
    writeFile(dir.filePath("10.9_b.pdf"), "my notes\n");
    writeFile(dir.filePath("10.9_c.pdf"), paperOf(3).left(1000)); // cut short
    DownloadEngine engine;
    ReadingList list(&engine, {a.address(), m_refused, m_refused});
    list.setFolder(folder.path());
    list.add({"10.9/a", "10.9/b", "10.9/c"}, 0);
    QVERIFY(runToEnd(list));

    QCOMPARE(stateOf(list.rows()[0]), QStringLiteral("已存在"));
    QStringList asked = a.pagesAsked();
    asked.sort();
    QCOMPARE(asked, (QStringList{"10.9/b", "10.9/c"}));
    QCOMPARE(readFile(dir.filePath("10.9_b.pdf")), QByteArray("my notes\n"));
    QCOMPARE(readFile(dir.filePath("10.9_b (2).pdf")), paperOf(2));
    QCOMPARE(readFile(dir.filePath("10.9_c.pdf")), paperOf(3).left(1000));
    QCOMPARE(readFile(dir.filePath("10.9_c (2).pdf")), paperOf(3));

    // Run again on the same list and folder: every paper is there.
    ReadingList again(&engine, {a.address(), m_refused, m_refused});
    again.setFolder(folder.path());
    again.add({"10.9/a", "10.9/b", "10.9/c"}, 0);
    QVERIFY(runToEnd(again));
    QCOMPARE(again.count(RowState::AlreadyThere), 3);
    QCOMPARE(a.pagesAsked().size(), 2);
    QCOMPARE(filesIn(folder.path()).size(), 5);
}

void TestReadingList::namedByTheLink()
{
    // Two links offer the same name: never two rows to one path; a whole
    // PDF already under the name a link gives is not fetched.
    Mirror a;
    a.has("10.9/a", paperOf(1), "fulltext.pdf");
    a.has("10.9/b", paperOf(2), "fulltext.pdf");
    a.has("10.9/c", paperOf(3), "c.pdf");
    QTemporaryDir folder;
    const QDir dir(folder.path());
    writeFile(dir.filePath("c.pdf"), paperOf(3));
    DownloadEngine engine;
    ReadingList list(&engine, {a.address(), m_refused, m_refused});
    list.setFolder(folder.path());
    list.setNaming(ListNaming::ByLink);
    list.add({"10.9/a", "10.9/b", "10.9/c"}, 0);
    QVERIFY(runToEnd(list));

    QCOMPARE(list.count(RowState::Saved), 2);
    QCOMPARE(stateOf(list.rows()[2]), QStringLiteral("已存在"));
    QCOMPARE(a.pdfsAsked(), 2);
    QStringList names{QFileInfo(list.rows()[0].path).fileName(),
                      QFileInfo(list.rows()[1].path).fileName()};
    names.sort();
    QCOMPARE(names, (QStringList{"fulltext (2).pdf", "fulltext.pdf"}));
    QCOMPARE(readFile(list.rows()[0].path), paperOf(1));
    QCOMPARE(readFile(list.rows()[1].path), paperOf(2));
}

void TestReadingList::stoppedAndGoneOn()
{
    // Stopped while papers come: nothing half-written stays, the rows wait,
    // and going on fetches each paper once more at most, whole.
    Mirror a;
    QStringList dois;
    for (int n = 0; n < 3; ++n) {
        dois << QStringLiteral("10.9/s%1").arg(n);
        a.has(dois.last(), paperOf(n), "s.pdf", 100 * 1024);
    }
    QTemporaryDir folder;
    DownloadEngine engine;
    ReadingList list(&engine, {a.address(), m_refused, m_refused});
    list.setFolder(folder.path());
    list.add(dois, 0);
    list.start();
    QVERIFY(QTest::qWaitFor([&] { return a.pdfsAsked() == 2; }, 20000));
    QTest::qWait(200);
    list.stop();
    QVERIFY(!list.isRunning());
    QCOMPARE(list.count(RowState::Waiting), 3);
    QCOMPARE(filesIn(folder.path()), QStringList());

    QVERIFY(runToEnd(list));
    QCOMPARE(list.count(RowState::Saved), 3);
    for (int n = 0; n < 3; ++n)
        QCOMPARE(readFile(list.rows()[n].path), paperOf(n));
    QCOMPARE(filesIn(folder.path()).size(), 3);
}

void TestReadingList::keptForTheNextStart()
{
    // The list as kept when it is cut off: what was saved stays saved, what
    // ran waits again; the next start goes on and asks nothing twice.
    Mirror a;
    a.has("10.9/k0", paperOf(0), "k.pdf");
    a.has("10.9/k1", paperOf(1), "k.pdf", 50 * 1024);
    QTemporaryDir folder, state;
    const QString file = QDir(state.path()).filePath("list.json");
    {
        DownloadEngine engine;
        ReadingList list(&engine, {a.address(), m_refused, m_refused});
        list.keepIn(file);
        list.setFolder(folder.path());
        list.add({"10.9/k0", "10.9/k1", "10.9/none"}, 0);
        list.start();
        QVERIFY(QTest::qWaitFor(
            [&] { return list.count(RowState::Failed) == 1 && list.count(RowState::Saved) == 1; },
            20000));
    } // cut off while k1 comes
    const std::optional<ListSnapshot> kept = loadList(file);
    QVERIFY(kept);
    QCOMPARE(kept->folder, folder.path());
    QCOMPARE(kept->rows.size(), 3);
    QCOMPARE(kept->rows[0].state, RowState::Saved);
    QCOMPARE(kept->rows[1].state, RowState::Waiting);
    QCOMPARE(kept->rows[2].state, RowState::Failed);
    QCOMPARE(kept->rows[2].failure, (Failure{FailureKind::ConnectionRefused}));
    QCOMPARE(filesIn(folder.path()), QStringList{"10.9_k0.pdf"});

    a.has("10.9/k1", paperOf(1), "k.pdf");
    const int pagesBefore = a.pagesAsked().size();
    DownloadEngine engine;
    ReadingList list(&engine, {a.address(), m_refused, m_refused});
    list.restore(*kept);
    QVERIFY(runToEnd(list));
    QCOMPARE(a.pagesAsked().mid(pagesBefore), QStringList{"10.9/k1"});
    QCOMPARE(readFile(list.rows()[1].path), paperOf(1));
    QCOMPARE(stateOf(list.rows()[2]).left(3), QStringLiteral("失败："));
}

QTEST_GUILESS_MAIN(TestReadingList)
#include "tst_readinglist.moc"
