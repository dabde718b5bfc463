// The engine's own reading of a host that sends interim answers: it must
// end as Qt's replies end, with the same errors, whatever the mirror does.
#include "engine/directreply.h"
#include "testmirror.h"
#include "testpaper.h"

#include <QtTest>

namespace {
// What a reply had to show once it ended. The status stays 0 when the reply carries no status
// attribute, and the count reveals a finished signal sent twice.
struct Ended {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QUrl url;
    int finished = 0;
};

// Reads it as the engine's readers do: a bounded buffer, emptied as it fills.
Ended readToEnd(DirectReply &reply)
{
    Ended ended;
    // With a bounded buffer the transfer can go on only while the reader empties it, so a reply
    // that stops after a full buffer would show here.
    reply.setReadBufferSize(64 * 1024);
    QObject::connect(&reply, &QIODevice::readyRead, [&] { ended.body += reply.readAll(); });
    QObject::connect(&reply, &QNetworkReply::finished, [&] {
        ++ended.finished;
        // Picks up bytes that came without a readyRead of their own before the end.
        ended.body += reply.readAll();
    });
    // A reply that hangs is only warned about here; the caller then fails on its count of finished
    // signals.
    if (!QTest::qWaitFor([&] { return reply.isFinished(); }, 20000))
        qWarning("the reply did not end");
    QTest::qWait(50); // nothing more comes after its end
    ended.error = reply.error();
    ended.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    ended.url = reply.url();
    return ended;
}

// The interim answer's status line and one header, without a line end after the last.
const QByteArray hints = "103 Early Hints\r\nLink: </a.css>; rel=preload";
} // namespace

// Lets the certificate kind be a test data column; it has to stand outside the namespaces and
// before its first use there.
Q_DECLARE_METATYPE(TestMirror::Certificate)

class TestDirectReply : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(TestMirror::trustTestAuthority()); }
    void answers_data();
    void answers();
    void abortedMidway();
};

void TestDirectReply::answers_data()
{
    QTest::addColumn<MirrorRoute>("route");
    QTest::addColumn<TestMirror::Certificate>("certificate");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("whole"); // the paper came whole

    using E = QNetworkReply;
    using C = TestMirror::Certificate;
    // The base for many rows: each later route copies it and changes its own copy.
    MirrorRoute hinted = MirrorRoute::body(paper);
    hinted.interimHead = hints;
    QTest::newRow("past the hints, read in bounded pieces")
        << hinted << C::Trusted << 60000 << E::NoError << 200 << true;
    MirrorRoute paced = hinted;
    paced.bytesPerSecond = 1024 * 1024;
    QTest::newRow("paced") << paced << C::Trusted << 60000 << E::NoError << 200 << true;
    // With a bad certificate the handshake fails before any request is sent, so there is no status
    // and no body.
    QTest::newRow("untrusted certificate")
        << hinted << C::Untrusted << 60000 << E::SslHandshakeFailedError << 0 << false;
    QTest::newRow("expired certificate")
        << hinted << C::Expired << 60000 << E::SslHandshakeFailedError << 0 << false;
    QTest::newRow("certificate of another host")
        << hinted << C::WrongHost << 60000 << E::SslHandshakeFailedError << 0 << false;
    MirrorRoute silent = hinted;
    silent.neverAnswer = true;
    // No final head comes within 300 ms, so the status stays 0. The error is the one Qt gives for
    // a transfer timeout.
    QTest::newRow("never answered: the transfer timeout")
        << silent << C::Trusted << 300 << E::OperationCanceledError << 0 << false;
    // Pieces of 64 KB come 2 seconds apart against a timeout of 500 ms. The head and a first piece
    // arrive, so the status is 200 although the reply ends in an error.
    MirrorRoute stalls = inChunks(paper, 64 * 1024, 2000);
    stalls.interimHead = hints;
    QTest::newRow("silent midway: the transfer timeout")
        << stalls << C::Trusted << 500 << E::OperationCanceledError << 200 << false;
    MirrorRoute gone = MirrorRoute::body("<html>gone</html>", 410);
    gone.interimHead = hints;
    QTest::newRow("410") << gone << C::Trusted << 60000 << E::ContentGoneError << 410 << false;
    // Points at the very path answers() serves it under, so following it never gets anywhere and
    // must end at the limit on redirects, with no status reported.
    MirrorRoute loop = MirrorRoute::redirect("/files/paper.pdf");
    loop.interimHead = hints;
    QTest::newRow("a redirect to itself")
        << loop << C::Trusted << 60000 << E::TooManyRedirectsError << 0 << false;
    MirrorRoute broken = hinted;
    // The final answer behind it is sound; the header line without a colon in the interim head
    // must be enough to end the reply.
    broken.interimHead = "103 Early Hints\r\nno colon here";
    QTest::newRow("a head that is no HTTP")
        << broken << C::Trusted << 60000 << E::ProtocolFailure << 0 << false;
}

void TestDirectReply::answers()
{
    QFETCH(MirrorRoute, route);
    QFETCH(TestMirror::Certificate, certificate);
    QFETCH(int, timeoutMs);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);
    QFETCH(bool, whole);

    TestMirror mirror;
    QVERIFY(mirror.listen(certificate));
    mirror.setRoute("/files/paper.pdf", route);
    QNetworkRequest request(QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf")));
    request.setRawHeader("Accept-Encoding", "identity");
    DirectReply reply(request, timeoutMs, nullptr);
    const Ended ended = readToEnd(reply);

    QCOMPARE(ended.error, error);
    QCOMPARE(ended.status, status);
    QCOMPARE(ended.finished, 1);
    // Compares two booleans, so a row that expects a failure also makes sure that the body was not
    // complete.
    QCOMPARE(ended.body == paper, whole);
    QVERIFY(!reply.isRunning());
    // The other rows are left out: after a failed handshake the mirror has no request to look at.
    if (certificate == TestMirror::Certificate::Trusted && !route.neverAnswer)
        QCOMPARE(mirror.requests().value(0).header("Accept-Encoding"), QByteArray("identity"));
    // Its connection goes with its end.
    QVERIFY(QTest::qWaitFor([&] { return mirror.openConnections() == 0; }, 5000));
}

void TestDirectReply::abortedMidway()
{
    TestMirror mirror;
    QVERIFY(mirror.listen());
    // 16 KB every 100 ms, so most of the paper is still to come when the first readyRead aborts
    // the reply.
    MirrorRoute slow = inChunks(paper, 16 * 1024, 100);
    slow.interimHead = hints;
    mirror.setRoute("/files/paper.pdf", slow);
    DirectReply reply(QNetworkRequest(QUrl(mirror.baseUrl() + QLatin1String("files/paper.pdf"))),
                      60000, nullptr);
    int finished = 0;
    connect(&reply, &QNetworkReply::finished, [&] { ++finished; });
    connect(&reply, &QIODevice::readyRead, [&] {
        reply.readAll();
        // Aborts from inside the reply's own signal, so the reply must bear being ended while it
        // is still handing out data.
        reply.abort();
    });
    QVERIFY(QTest::qWaitFor([&] { return reply.isFinished(); }, 10000));
    reply.abort(); // once ended, nothing more
    QCOMPARE(finished, 1);
    QCOMPARE(reply.error(), QNetworkReply::OperationCanceledError);
    // The reply object still exists here, so the connection must close with the abort and not wait
    // for the destructor.
    QVERIFY(QTest::qWaitFor([&] { return mirror.openConnections() == 0; }, 5000));
}

// Only the network and an event loop are needed, so this test runs without a display.
QTEST_GUILESS_MAIN(TestDirectReply)
#include "tst_directreply.moc"
