#include "expectedboxes.h"
#include "lintavotestpeer.h"
#include "mirrorsession.h"
#include "outsidecatcher.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QProgressBar>
#include <QtTest>

#include <memory>

using Peer = LintavoTestPeer;

namespace {
const QByteArray secretPdf = "%PDF-1.4\n% a private paper on this machine\n";
} // namespace

// Refused certificates and downgrades, and links on the page that point
// anywhere but the network: nothing is written and nothing local is read.
class TestSecurity : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedServer_data();
    void refusedServer();
    void hostileLink_data();
    void hostileLink();
    void doiLeavingTheFolder();
    void credentialsInTheLink_data();
    void credentialsInTheLink();

private:
    std::unique_ptr<OutsideCatcher> m_outside;
    QTemporaryDir m_secretDir;
    QString m_secret;
};

void TestSecurity::initTestCase()
{
    QVERIFY(TestMirror::trustTestAuthority());
    m_outside = std::make_unique<OutsideCatcher>();
    QVERIFY(m_secretDir.isValid());
    m_secret = m_secretDir.filePath(QStringLiteral("secret.pdf"));
    writeFile(m_secret, secretPdf);
}

void TestSecurity::cleanupTestCase()
{
    m_outside.reset();
}

void TestSecurity::refusedServer_data()
{
    QTest::addColumn<bool>("inPage");
    QTest::addColumn<TestMirror::Certificate>("certificate");
    QTest::addColumn<bool>("plainHttp");
    QTest::addColumn<bool>("redirected");

    using C = TestMirror::Certificate;
    for (const bool inPage : {true, false}) {
        const char *stage = inPage ? "page" : "PDF";
        QTest::addRow("%s, untrusted certificate", stage)
            << inPage << C::Untrusted << false << false;
        QTest::addRow("%s, expired certificate", stage) << inPage << C::Expired << false << false;
        QTest::addRow("%s, certificate for another host", stage)
            << inPage << C::WrongHost << false << false;
        QTest::addRow("%s, redirect from https to http", stage)
            << inPage << C::Trusted << true << true;
        QTest::addRow("%s, redirect to an untrusted certificate", stage)
            << inPage << C::Untrusted << false << true;
    }
}

void TestSecurity::refusedServer()
{
    QFETCH(bool, inPage);
    QFETCH(TestMirror::Certificate, certificate);
    QFETCH(bool, plainHttp);
    QFETCH(bool, redirected);

    MirrorSession s;
    TestMirror bad;
    QVERIFY(plainHttp ? bad.listenPlainHttp() : bad.listen(certificate));
    m_outside->clear();
    const QByteArray good = s.mirror.baseUrl().toUtf8();
    const QByteArray badBase = bad.baseUrl().toUtf8();
    const QByteArray pdfBase = inPage || redirected ? good : badBase;
    const QByteArray page = MirrorSession::articlePage(pdfBase + pdfPath.mid(1) + "#view=FitH");
    // Both would serve the paper: only refusing the bad one keeps it out.
    for (TestMirror *m : {&s.mirror, &bad}) {
        m->setRoute(pagePath, MirrorRoute::body(page));
        m->setRoute(pdfPath, MirrorRoute::body(paper));
    }
    const QByteArray faulty = inPage ? pagePath : pdfPath;
    if (redirected)
        s.mirror.setRoute(faulty, MirrorRoute::redirect(badBase + faulty.mid(1)));
    else if (inPage)
        Peer::setWebSite(*s.window, bad.baseUrl());

    const QString path = s.placeUserFile();
    QVERIFY(s.downloadToEnd(path));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{inPage ? pageFailedBox() : transferFailedBox()});
    QCOMPARE(s.driver.suggestedNames().size(), inPage ? 0 : 1);
    QVERIFY(bad.requestedPaths().isEmpty());
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(progressBar(*s.window)->value(), 0);
    QCOMPARE(m_outside->targets(), QStringList());
}

void TestSecurity::hostileLink_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QString>("outside");       // "host:port" the request went to, off the mirror
    QTest::addColumn<QByteArray>("mirrorPath"); // start of the path asked of the mirror

    // A local or foreign address is refused before any request: never a file
    // read, never a host name made of a path.
    QTest::newRow("file: of a system file")
        << QByteArray("file:///etc/passwd.pdf") << false << QString() << QByteArray();
    QTest::newRow("file: of a local PDF")
        << QByteArray("file://{SECRET}") << false << QString() << QByteArray();
    QTest::newRow("file: on localhost")
        << QByteArray("file://localhost/etc/passwd.pdf") << false << QString() << QByteArray();
    QTest::newRow("ftp: to the mirror's port")
        << QByteArray("ftp://127.0.0.1:{PORT}/x.pdf") << false << QString() << QByteArray();
    // http: is asked over https, which a plain server cannot answer.
    QTest::newRow("http: to a plain server")
        << QByteArray("http://127.0.0.1:{PLAIN}/x.pdf") << true << QString() << QByteArray();
    QTest::newRow("data: with a PDF in it")
        << QByteArray("data:application/pdf;base64,JVBERi0=") << false << QString() << QByteArray();
    QTest::newRow("// with no host") << QByteArray("//") << false << QString() << QByteArray();
    QTest::newRow("https: with no host")
        << QByteArray("https:///x.pdf") << false << QString() << QByteArray();
    QTest::newRow("https: with a port and no host")
        << QByteArray("https://:{PORT}/x.pdf") << false << QString() << QByteArray();
    QTest::newRow("qrc: of the program's icon")
        << QByteArray("qrc:/icon.ico") << false << QString() << QByteArray();
    // Resolved against the page, as a browser would: a path on the mirror.
    QTest::newRow("relative path up the tree")
        << QByteArray("../../etc/passwd.pdf") << true << QString() << QByteArray("/etc/passwd.pdf");
}

void TestSecurity::hostileLink()
{
    QFETCH(QByteArray, link);
    QFETCH(bool, requested);
    QFETCH(QString, outside);
    QFETCH(QByteArray, mirrorPath);

    MirrorSession s;
    // A plain server never answers a TLS greeting; the user's wait is cut short.
    engineOf(*s.window)->setTransferTimeout(2000);
    TestMirror plain;
    QVERIFY(plain.listenPlainHttp());
    plain.setFallback(MirrorRoute::body(secretPdf));
    m_outside->clear();
    link.replace("{PORT}", QByteArray::number(s.mirror.port()))
        .replace("{PLAIN}", QByteArray::number(plain.port()))
        .replace("{SECRET}", m_secret.toUtf8());
    s.mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(link)));
    const QString path = s.placeUserFile();
    QVERIFY(s.downloadToEnd(path));

    QCOMPARE(s.driver.boxes(), QList<SeenModal>{transferFailedBox()});
    QCOMPARE(readFile(path), userFile);
    QCOMPARE(s.filesInFolder(), QStringList{QStringLiteral("paper.pdf")});
    QCOMPARE(readFile(m_secret), secretPdf);
    QCOMPARE(s.trace.startingWith(QStringLiteral("PDFurl : ")).size(), requested ? 1 : 0);
    QCOMPARE(s.trace.startingWith(QStringLiteral("PDF下载失败：")).size(), 1);
    QCOMPARE(m_outside->targets(), outside.isEmpty() ? QStringList() : QStringList{outside});
    const QList<QByteArray> asked = s.mirror.requestedPaths();
    QCOMPARE(asked.value(0), pagePath);
    QCOMPARE(asked.size(), mirrorPath.isEmpty() ? 1 : 2);
    QVERIFY(asked.value(1).startsWith(mirrorPath));
    QVERIFY(plain.requestedPaths().isEmpty());
}

void TestSecurity::doiLeavingTheFolder()
{
    // A mirror in a folder of its host: a DOI's ".." segments, escaped or
    // not, never make the click ask for a page above it.
    MirrorSession s;
    Peer::setWebSite(*s.window, s.mirror.baseUrl() + QLatin1String("m/"));
    s.mirror.setRoute("/admin", MirrorRoute::body(MirrorSession::articlePage("/files/paper.pdf")));
    s.download(QStringLiteral("10.9/%2e%2e/%2e%2e/admin"));
    QVERIFY(s.waitForEnd());
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{pageFailedBox()});
    QCOMPARE(s.mirror.requestedPaths(), QList<QByteArray>{"/m/10.9/%252E%252E/%252E%252E/admin"});
}

void TestSecurity::credentialsInTheLink_data()
{
    QTest::addColumn<QByteArray>("link"); // {CRED}: the mirror's address with a user and password
    QTest::addColumn<QByteArray>("redirect"); // where the PDF's path sends it; empty: none
    QTest::addColumn<bool>("challenged");     // the PDF is answered 401, asking to log in
    QTest::addColumn<SeenModal>("box");

    QTest::newRow("a link's credentials, where the PDF asks for them")
        << QByteArray("{CRED}files/paper.pdf#view=FitH") << QByteArray() << true
        << transferFailedBox();
    QTest::newRow("a link's credentials, where the PDF needs none")
        << QByteArray("{CRED}files/paper.pdf#view=FitH") << QByteArray() << false << savedBox();
    QTest::newRow("scheme-relative, with credentials")
        << QByteArray("//u:s3cr3tPW@127.0.0.1:{PORT}/files/paper.pdf") << QByteArray() << true
        << transferFailedBox();
    QTest::newRow("a redirect to an address with credentials")
        << QByteArray("/files/paper.pdf") << QByteArray("{CRED}files/locked.pdf") << true
        << transferFailedBox();
}

void TestSecurity::credentialsInTheLink()
{
    // Qt answers a server's challenge with an address's credentials, and
    // offers them to the host again later: a page's link never makes the
    // program log in, and its password never reaches the trace.
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, redirect);
    QFETCH(bool, challenged);
    QFETCH(SeenModal, box);

    MirrorSession s;
    const QByteArray credentials =
        s.mirror.baseUrl().toUtf8().replace("https://", "https://u:s3cr3tPW@");
    for (QByteArray *address : {&link, &redirect})
        address->replace("{CRED}", credentials)
            .replace("{PORT}", QByteArray::number(s.mirror.port()));
    MirrorRoute locked = MirrorRoute::body("<html>Log in first</html>", 401);
    locked.headers.append(
        qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"x\"")));
    const MirrorRoute pdf = challenged ? locked : MirrorRoute::body(paper);
    s.mirror.setRoute(pagePath, MirrorRoute::body(MirrorSession::articlePage(link)));
    s.mirror.setRoute(pdfPath, redirect.isEmpty() ? pdf : MirrorRoute::redirect(redirect));
    s.mirror.setRoute("/files/locked.pdf", pdf);
    const QString path = s.placeUserFile();
    QVERIFY(s.downloadToEnd(path));

    QCOMPARE(s.driver.boxes(), QList<SeenModal>{box});
    QCOMPARE(readFile(path), box == savedBox() ? paper : userFile);
    QVERIFY(s.mirror.requests().size() >= 2);
    for (const MirrorRequest &request : s.mirror.requests())
        QVERIFY2(request.header("Authorization").isEmpty(), request.path.constData());
    const QStringList lines = s.trace.lines();
    for (const QString &line : lines)
        QVERIFY2(!line.contains(QLatin1String("s3cr3tPW")), qPrintable(line));
    if (redirect.isEmpty())
        QVERIFY(!s.trace.startingWith(QStringLiteral("pdf下载link：")).filter("u:***@").isEmpty());
}

QTEST_MAIN(TestSecurity)
#include "tst_security.moc"
