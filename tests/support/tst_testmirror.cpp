/*
 * Drives a TestMirror with a real QNetworkAccessManager and compares what the client received, and
 * what the mirror noted, with the route it was given. A test starts its own mirror, calls listen()
 * before asking for a URL, sets routes, sends requests through m_manager and waits in finish()
 * before it looks at a reply. The _data functions supply rows of routes and expected results. Each
 * row gets a fresh manager, so no connection is carried over from the row before.
 */
#include "testmirror.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslError>
#include <QSslSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A bound on waiting so that a broken mirror fails instead of hanging; not a speed requirement.
constexpr int kBoundMs = 10000;

// Bytes that differ from one offset to the next, so that a lost or repeated piece shows.
QByteArray pattern(int size, int seed = 0)
{
    // With seed 0, offsets 0, 1 and 512 hold 0, 31 and 1. i * 31 alone would repeat every 256
    // bytes; i >> 9 moves it on by one every 512, so the whole repeats only after 131072. The seed
    // shifts all bytes alike, which tells apart pieces made with different small seeds.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = char((i * 31 + (i >> 9) + seed) & 0xff);
    }
    return bytes;
}

MirrorRoute pieces(const QList<QByteArray> &chunks, int pauseMs = 0)
{
    // Everything else keeps MirrorRoute's defaults; callers that need chunked encoding, no length
    // or an early drop set it on the result.
    MirrorRoute route;
    route.chunks = chunks;
    route.pauseMs = pauseMs;
    return route;
}

QList<QByteArray> distinct(QList<QByteArray> paths)
{
    // std::unique drops only neighbours that are equal, hence the sort: /old, /old, /new becomes
    // /new, /old. The list is taken by value, so the caller's order stays.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

bool finish(QNetworkReply *reply)
{
    // finished is not emitted a second time, so a spy on a reply already done would wait out the
    // whole bound. No events run between this check and the spy, so the signal can't slip through.
    // True means only that the reply ended, perhaps with an error.
    if (reply->isFinished()) {
        return true;
    }
    QSignalSpy finished(reply, &QNetworkReply::finished);
    return finished.wait(kBoundMs);
}

} // namespace

class tst_TestMirror : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void delivery_data();
    void delivery();
    void redirect_data();
    void redirect();
    void truncated_data();
    void truncated();
    void neverAnswer();
    void certificates_data();
    void certificates();
    void keepAliveRouting();
    void parallelConnections();
    void ranges_data();
    void ranges();
    void paced();

private:
    QNetworkReply *
    get(const QString &url,
        QNetworkRequest::RedirectPolicy policy = QNetworkRequest::ManualRedirectPolicy);

    std::unique_ptr<QNetworkAccessManager> m_manager;
};

void tst_TestMirror::initTestCase()
{
    // A failure in initTestCase() keeps the other tests from running, so a machine without TLS
    // gives this one message instead of a handshake error in row after row.
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no working TLS backend");
    // Has to come before the first handshake: the rows that expect no SSL error rely on it.
    QVERIFY(TestMirror::trustTestAuthority());
}

void tst_TestMirror::init()
{
    // Connections kept alive belong to the manager. A shared one could bring an open connection or
    // a remembered host state into the next row.
    m_manager = std::make_unique<QNetworkAccessManager>();
    // Keeps a proxy set for the application or the system from standing between the client and the
    // mirror.
    m_manager->setProxy(QNetworkProxy::NoProxy);
}

void tst_TestMirror::cleanup()
{
    // The replies are children of the manager and go with it; no test deletes its own.
    m_manager.reset();
}

QNetworkReply *tst_TestMirror::get(const QString &url, QNetworkRequest::RedirectPolicy policy)
{
    QNetworkRequest request{QUrl(url)};
    // Set on each request because Qt 5 and Qt 6 differ in their default. With the manual policy a
    // 30x answer would reach the test as it is.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
    return m_manager->get(request);
}

void tst_TestMirror::delivery_data()
{
    QTest::addColumn<MirrorRoute>("route");
    QTest::addColumn<bool>("lengthAnnounced");

    const QByteArray a = pattern(20000, 1), b = pattern(30000, 2), c = pattern(7, 3);
    // Neither a length nor chunks, so only the closing of the connection tells the client that the
    // body is complete.
    MirrorRoute closing = pieces({a, b}, 100);
    closing.contentLength = false;
    // The empty piece is there on purpose: in chunked encoding a chunk of size 0 ends the body, so
    // a mirror that wrote it out as such would lose b and c.
    MirrorRoute chunked = pieces({a, QByteArray(), b, c});
    chunked.chunkedEncoding = true;
    // Copied after chunkedEncoding is set, so the two rows differ in the pause alone.
    MirrorRoute chunkedPaused = chunked;
    chunkedPaused.pauseMs = 100;
    MirrorRoute bigChunked = pieces({pattern(2 << 20, 4), pattern(3 << 20, 5)});
    bigChunked.chunkedEncoding = true;
    MirrorRoute typed = MirrorRoute::body("%PDF-1.7\n");
    typed.headers = {{"Content-Type", "application/pdf"}};

    QTest::newRow("one piece") << typed << true;
    QTest::newRow("empty") << MirrorRoute::body(QByteArray()) << true;
    QTest::newRow("pieces with pauses") << pieces({a, b, c}, 100) << true;
    QTest::newRow("ended by close") << closing << false;
    QTest::newRow("chunked") << chunked << false;
    QTest::newRow("chunked with pauses") << chunkedPaused << false;
    QTest::newRow("one big piece") << MirrorRoute::body(pattern(6 << 20, 6)) << true;
    QTest::newRow("big chunked") << bigChunked << false;
}

void tst_TestMirror::delivery()
{
    QFETCH(MirrorRoute, route);
    QFETCH(bool, lengthAnnounced);
    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute("/paper", route);

    // The base URL ends in a slash, so paths are appended without theirs; the route is still named
    // "/paper".
    QNetworkReply *reply = get(mirror.baseUrl() + QStringLiteral("paper"));
    // What was there at the first readyRead. For a, b and c with pauses the body is 50007 bytes,
    // and the first read must show less than that.
    qint64 firstRead = -1;
    connect(reply, &QIODevice::readyRead, this, [&] {
        if (firstRead < 0) {
            firstRead = reply->bytesAvailable();
        }
    });
    QVERIFY(finish(reply));

    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    // The pieces joined, without any chunk framing: the client must see the same body however it
    // was sent.
    QCOMPARE(reply->readAll(), route.chunks.join());
    QCOMPARE(reply->hasRawHeader("Content-Length"), lengthAnnounced);
    if (lengthAnnounced) {
        QCOMPARE(reply->rawHeader("Content-Length").toLongLong(), route.bodySize());
    }
    // A missing header reads as an empty array, which is what the rows without chunks expect.
    QCOMPARE(reply->rawHeader("Transfer-Encoding"),
             route.chunkedEncoding ? QByteArray("chunked") : QByteArray());
    for (const auto &header : route.headers) {
        QCOMPARE(reply->rawHeader(header.first), header.second);
    }
    if (route.pauseMs > 0) {
        QVERIFY2(firstRead < route.bodySize(), "the pauses should split the body");
    }
}

void tst_TestMirror::redirect_data()
{
    // {https}, {localhost} and {http} stand for the base URLs of the mirrors made by the test.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QNetworkReply::NetworkError>("error");

    QTest::newRow("302 absolute") << 302 << "{https}new" << QNetworkReply::NoError;
    QTest::newRow("301 relative") << 301 << "/new" << QNetworkReply::NoError;
    QTest::newRow("307 to localhost") << 307 << "{localhost}new" << QNetworkReply::NoError;
    QTest::newRow("302 to plain http")
        << 302 << "{http}new" << QNetworkReply::InsecureRedirectError;
}

void tst_TestMirror::redirect()
{
    QFETCH(int, status);
    QFETCH(QString, location);
    QFETCH(QNetworkReply::NetworkError, error);
    TestMirror secure;
    TestMirror plain;
    QVERIFY(secure.listen());
    QVERIFY(plain.listenPlainHttp());
    // The ports are known only once both mirrors listen, so the placeholders are filled in here.
    // "/new" has none and stays relative.
    location.replace(QStringLiteral("{https}"), secure.baseUrl())
        .replace(QStringLiteral("{localhost}"), secure.hostBaseUrl())
        .replace(QStringLiteral("{http}"), plain.baseUrl());
    secure.setRoute("/old", MirrorRoute::redirect(location.toUtf8(), status));
    secure.setRoute("/new", MirrorRoute::body("moved here"));
    plain.setRoute("/new", MirrorRoute::body("moved here"));

    QNetworkReply *reply =
        get(secure.baseUrl() + QStringLiteral("old"), QNetworkRequest::NoLessSafeRedirectPolicy);
    QVERIFY(finish(reply));

    QCOMPARE(reply->error(), error);
    // Holds for every row: NoLessSafeRedirectPolicy stops a step from https to http before any
    // request goes out, and the other rows never point at the plain mirror.
    QVERIFY(plain.requestedPaths().isEmpty());
    // When Qt 5.15's client follows a redirect itself, it now and then sends the redirecting
    // request twice, so only which paths were asked is checked.
    QCOMPARE(secure.requestedPaths().first(), QByteArray("/old"));
    if (error == QNetworkReply::NoError) {
        QCOMPARE(reply->readAll(), QByteArray("moved here"));
        // An absolute location replaces the base altogether, while "/new" takes its scheme, host
        // and port from it.
        QCOMPARE(reply->url(), QUrl(secure.baseUrl()).resolved(QUrl(location)));
        // Written in sorted order, since distinct() sorts: /new before /old although it was asked
        // later.
        QCOMPARE(distinct(secure.requestedPaths()), QList<QByteArray>({"/new", "/old"}));
    } else {
        QCOMPARE(distinct(secure.requestedPaths()), QList<QByteArray>({"/old"}));
    }
}

void tst_TestMirror::truncated_data()
{
    QTest::addColumn<MirrorRoute>("route");

    // All the rows announce a length or use chunks. A body ended by close would not do here, as
    // the client could not tell a cut from the end.
    const QByteArray body = pattern(300000, 7);
    MirrorRoute afterHead = MirrorRoute::body(body);
    afterHead.dropAfterBytes = 0;
    MirrorRoute inPiece = MirrorRoute::body(body);
    inPiece.dropAfterBytes = 123457;
    // The drop falls exactly where the first piece ends, so the cut comes at a piece boundary and
    // not within a write.
    MirrorRoute betweenPieces = pieces({body.left(100000), body.mid(100000)}, 50);
    betweenPieces.dropAfterBytes = 100000;
    MirrorRoute chunked = pieces({body.left(100000), body.mid(100000)});
    chunked.chunkedEncoding = true;
    // Counts body bytes, not chunk framing: the cut lies 50000 bytes into the second piece, and
    // the test expects exactly 150000 bytes of body.
    chunked.dropAfterBytes = 150000;
    // Deep enough that the mirror still has bytes queued when it decides to drop.
    MirrorRoute deep = MirrorRoute::body(pattern(6 << 20, 8));
    // 5242881 of 6291456 bytes, one past the 5 MiB mark.
    deep.dropAfterBytes = (5 << 20) + 1;

    QTest::newRow("after the head") << afterHead;
    QTest::newRow("inside a piece") << inPiece;
    QTest::newRow("between pieces") << betweenPieces;
    QTest::newRow("chunked") << chunked;
    QTest::newRow("deep in a big body") << deep;
}

void tst_TestMirror::truncated()
{
    QFETCH(MirrorRoute, route);
    TestMirror mirror;
    QVERIFY(mirror.listen());
    mirror.setRoute("/paper", route);

    QNetworkReply *reply = get(mirror.baseUrl() + QStringLiteral("paper"));
    QVERIFY(finish(reply));

    QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    // Besides reporting the error, the client must hold every byte sent before the drop: nothing
    // for 0, the first 123457 for "inside a piece".
    QCOMPARE(reply->readAll(), route.chunks.join().left(int(route.dropAfterBytes)));
    // The mirror may learn of the close after the client does, so the count is polled.
    QTRY_COMPARE_WITH_TIMEOUT(mirror.openConnections(), 0, kBoundMs);
}

void tst_TestMirror::neverAnswer()
{
    // On the heap, so that the mirror can be destroyed while a request is still waiting.
    auto mirror = std::make_unique<TestMirror>();
    QVERIFY(mirror->listen());
    MirrorRoute silent;
    silent.neverAnswer = true;
    mirror->setRoute("/silent", silent);
    QSignalSpy received(mirror.get(), &TestMirror::requestReceived);

    // The client gives up: its connection must close.
    QNetworkReply *abandoned = get(mirror->baseUrl() + QStringLiteral("silent"));
    QSignalSpy abandonedFinished(abandoned, &QNetworkReply::finished);
    // Waits until the request has reached the mirror. An earlier abort would only show that a
    // connection attempt can be given up.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, kBoundMs);
    // The wait is meant to run out: 300 ms without an end show that the route stays silent.
    QVERIFY(!abandonedFinished.wait(300));
    QCOMPARE(mirror->openConnections(), 1);
    abandoned->abort();
    QCOMPARE(abandoned->error(), QNetworkReply::OperationCanceledError);
    QTRY_COMPARE_WITH_TIMEOUT(mirror->openConnections(), 0, kBoundMs);

    // The mirror goes away: the client must not wait any longer.
    QNetworkReply *orphaned = get(mirror->baseUrl() + QStringLiteral("silent"));
    // The spy goes on counting from the first half, so the second request makes 2.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), 2, kBoundMs);
    QVERIFY(!orphaned->isFinished());
    mirror.reset();
    QVERIFY(finish(orphaned));
    // Any error will do; what counts is that the reply ends instead of waiting for an answer that
    // can't come.
    QVERIFY(orphaned->error() != QNetworkReply::NoError);
}

void tst_TestMirror::certificates_data()
{
    QTest::addColumn<TestMirror::Certificate>("certificate");
    QTest::addColumn<bool>("byName");
    // An int, so that QSslError::NoError can stand for "no SSL error at all" in the same column as
    // the real ones.
    QTest::addColumn<int>("expected"); // a QSslError::SslError

    using C = TestMirror::Certificate;
    QTest::newRow("trusted") << C::Trusted << false << int(QSslError::NoError);
    QTest::newRow("trusted, by name") << C::Trusted << true << int(QSslError::NoError);
    QTest::newRow("untrusted") << C::Untrusted << false << int(QSslError::SelfSignedCertificate);
    QTest::newRow("expired") << C::Expired << false << int(QSslError::CertificateExpired);
    QTest::newRow("wrong host") << C::WrongHost << false << int(QSslError::HostNameMismatch);
}

void tst_TestMirror::certificates()
{
    QFETCH(TestMirror::Certificate, certificate);
    QFETCH(bool, byName);
    QFETCH(int, expected);
    TestMirror mirror;
    QVERIFY(mirror.listen(certificate));
    mirror.setRoute("/paper", MirrorRoute::body("%PDF-1.7\n"));

    QNetworkReply *reply =
        get((byName ? mirror.hostBaseUrl() : mirror.baseUrl()) + QStringLiteral("paper"));
    QStringList sslErrors;
    bool expectedSeen = false;
    connect(reply, &QNetworkReply::sslErrors, this, [&](const QList<QSslError> &errors) {
        // One certificate can raise several errors. The row's own has to be among them; the others
        // are only kept for the failure message. Nothing calls ignoreSslErrors(), so any error
        // ends the handshake.
        for (const QSslError &error : errors) {
            sslErrors.append(error.errorString());
            expectedSeen = expectedSeen || error.error() == expected;
        }
    });
    QVERIFY(finish(reply));

    if (expected == QSslError::NoError) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(sslErrors, QStringList());
        QCOMPARE(reply->readAll(), QByteArray("%PDF-1.7\n"));
        return;
    }
    QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
    QVERIFY2(expectedSeen, qPrintable(sslErrors.join(QStringLiteral("; "))));
    // A request is sent only after the handshake, so a refused certificate must leave the mirror
    // without one.
    QVERIFY(mirror.requestedPaths().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(mirror.openConnections(), 0, kBoundMs);
}

void tst_TestMirror::keepAliveRouting()
{
    TestMirror mirror;
    QVERIFY(mirror.listen());
    MirrorRoute pdf = MirrorRoute::body("%PDF-1.7\n");
    pdf.headers = {{"Content-Type", "application/pdf"}};
    mirror.setRoute("/10.1038/ng.3596", MirrorRoute::body("<html>landing</html>"));
    mirror.setRoute("/files/ng.3596.pdf", pdf);

    const QList<QPair<QString, int>> steps = {
        {QStringLiteral("10.1038/ng.3596"), 200},
        {QStringLiteral("files/ng.3596.pdf"), 200},
        {QStringLiteral("missing?q=1"), 404},
    };
    // Each reply is awaited before the next request, which leaves the connection idle and lets the
    // manager use it again. Sent together, the requests would spread over several.
    for (const auto &step : steps) {
        QNetworkReply *reply = get(mirror.baseUrl() + step.first);
        QVERIFY(finish(reply));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), step.second);
    }
    // A HEAD answer has no body, so the next answer on the connection must still be framed right.
    QNetworkReply *head = m_manager->head(QNetworkRequest(QUrl(mirror.baseUrl() + steps[1].first)));
    QVERIFY(finish(head));
    // "%PDF-1.7\n" is 9 bytes: HEAD announces the length a GET would have, though no body follows.
    QCOMPARE(head->rawHeader("Content-Length"), QByteArray("9"));
    // The fallback is for paths without a route: the PDF must still come as before, while the
    // missing path turns from 404 to 410.
    mirror.setFallback(MirrorRoute::body("gone", 410));
    QNetworkReply *last = get(mirror.baseUrl() + steps[1].first);
    QVERIFY(finish(last));
    QCOMPARE(last->readAll(), QByteArray("%PDF-1.7\n"));
    QCOMPARE(last->rawHeader("Content-Type"), QByteArray("application/pdf"));
    QNetworkReply *gone = get(mirror.baseUrl() + QStringLiteral("missing"));
    QVERIFY(finish(gone));
    QCOMPARE(gone->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 410);

    // Six requests in the order sent. The query stays part of the path, and the HEAD stands
    // fourth, hence at(3) below.
    QCOMPARE(mirror.requestedPaths(),
             QList<QByteArray>({"/10.1038/ng.3596", "/files/ng.3596.pdf", "/missing?q=1",
                                "/files/ng.3596.pdf", "/files/ng.3596.pdf", "/missing"}));
    QCOMPARE(mirror.requests().at(3).method, QByteArray("HEAD"));
    QCOMPARE(mirror.requests().at(0).header("host"),
             QByteArray("127.0.0.1:") + QByteArray::number(mirror.port()));
    const QList<MirrorRequest> requests = mirror.requests();
    for (const MirrorRequest &request : requests) {
        // A new connection would come from another port, so equal ports show that one connection
        // carried all six.
        QCOMPARE(request.clientPort, requests.first().clientPort);
    }
    QCOMPARE(mirror.openConnections(), 1);
}

void tst_TestMirror::parallelConnections()
{
    TestMirror mirror;
    QVERIFY(mirror.listen());
    constexpr int kCount = 10;
    QList<QByteArray> paths;
    QList<QNetworkReply *> replies;
    for (int i = 0; i < kCount; ++i) {
        paths.append("/p/" + QByteArray::number(i));
        // Each path has its own seed and length (120000 to 120009 bytes), so bytes delivered to
        // the wrong reply show. The pause keeps the answers in flight while others start.
        mirror.setRoute(paths.last(), pieces({pattern(50000, i), pattern(70000 + i, i)}, 30));
        // All requests go out before any is awaited. mid(1) drops the slash that the base URL
        // already ends with.
        replies.append(get(mirror.baseUrl() + QString::fromUtf8(paths.last().mid(1))));
    }
    for (int i = 0; i < kCount; ++i) {
        QVERIFY(finish(replies[i]));
        QCOMPARE(replies[i]->error(), QNetworkReply::NoError);
        QCOMPARE(replies[i]->readAll(), pattern(50000, i) + pattern(70000 + i, i));
    }
    // The order of arrival across connections isn't fixed, so both lists are sorted. Unlike in
    // redirect(), duplicates are kept: each path must have been asked exactly once.
    QList<QByteArray> requested = mirror.requestedPaths();
    std::sort(requested.begin(), requested.end());
    std::sort(paths.begin(), paths.end());
    QCOMPARE(requested, paths);
    QVERIFY2(mirror.openConnections() > 1, "requests in flight together use several connections");
}

void tst_TestMirror::ranges_data()
{
    using Fault = MirrorRoute::RangeFault;
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("ifRange");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<QByteArray>("etag");  // of the faulty answer
    QTest::addColumn<QString>("bytesAre"); // "asked", "another version's", "64 KiB earlier"

    // Both ends are included: 1000 to 1999 are 1000 bytes, out of 100000.
    const QByteArray asked = "bytes 1000-1999/100000";
    const QByteArray v1 = "\"v1\"";
    const QString same = QStringLiteral("asked");
    QTest::newRow("the range") << Fault::None << v1 << 206 << asked << false << v1 << same;
    QTest::newRow("without If-Range")
        << Fault::None << QByteArray() << 206 << asked << false << v1 << same;
    // A tag that doesn't match the route's means the client's part is out of date, so the whole
    // body comes with a 200 in place of the range. This needs no fault, so it holds for both
    // requests.
    QTest::newRow("If-Range of another version")
        << Fault::None << QByteArray("\"v0\"") << 200 << QByteArray() << false << v1 << same;
    QTest::newRow("range ignored")
        << Fault::IgnoresRange << v1 << 200 << QByteArray() << false << v1 << same;
    QTest::newRow("Content-Range off by one")
        << Fault::WrongContentRange << v1 << 206 << QByteArray("bytes 1001-1999/100000") << false
        << v1 << same;
    QTest::newRow("another total") << Fault::OtherTotal << v1 << 206
                                   << QByteArray("bytes 1000-1999/100001") << false << v1 << same;
    QTest::newRow("encoded") << Fault::Encoded << v1 << 206 << asked << false << v1 << same;
    QTest::newRow("cut short") << Fault::CutShort << v1 << 206 << asked << true << v1 << same;
    // In the rows with status 200, the contentRange, cut and bytesAre columns are not looked at:
    // the test compares the whole body and goes on.
    QTest::newRow("changed since") << Fault::ChangedVersion << v1 << 200 << QByteArray() << false
                                   << QByteArray("\"v1\"-changed") << same;
    QTest::newRow("another version, named so")
        << Fault::OtherVersion << v1 << 206 << asked << false << QByteArray("\"v2\"")
        << QStringLiteral("another version's");
    QTest::newRow("another version under the same name")
        << Fault::ChangedKeepingTag << v1 << 206 << asked << false << v1
        << QStringLiteral("another version's");
    QTest::newRow("the bytes of 64 KiB earlier") << Fault::EarlierBytes << v1 << 206 << asked
                                                 << false << v1 << QStringLiteral("64 KiB earlier");
}

void tst_TestMirror::ranges()
{
    using Fault = MirrorRoute::RangeFault;
    QFETCH(Fault, fault);
    QFETCH(QByteArray, ifRange);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(bool, cut);
    QFETCH(QByteArray, etag);
    QFETCH(QString, bytesAre);
    TestMirror mirror;
    QVERIFY(mirror.listen());
    const QByteArray body = pattern(100000, 7);
    MirrorRoute route = MirrorRoute::body(body);
    route.acceptRanges = true;
    route.etag = "\"v1\"";
    route.rangeFault = fault;
    route.rangeFaultFrom = 1; // the first range request is answered as asked
    mirror.setRoute("/paper", route);

    QNetworkRequest request{QUrl(mirror.baseUrl() + QStringLiteral("paper"))};
    // Set by hand, this also turns off Qt's own decompression. The "encoded" row names gzip but
    // still expects the plain bytes, which Qt would otherwise try to unpack.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setRawHeader("Range", "bytes=1000-1999");
    if (!ifRange.isEmpty()) {
        request.setRawHeader("If-Range", ifRange);
    }
    // The same request twice: first the answer as asked, then the row's fault, which shows that
    // rangeFaultFrom spares the first.
    for (const bool faulty : {false, true}) {
        QNetworkReply *reply = m_manager->get(request);
        QVERIFY(finish(reply));
        // For "range ignored" this gives 206, then 200. Without a fault both answers have the
        // row's status, so an old If-Range gives 200 twice.
        const int expected = faulty || fault == Fault::None ? status : 206;
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), expected);
        QCOMPARE(reply->rawHeader("Accept-Ranges"), QByteArray("bytes"));
        const QByteArray got = reply->readAll();
        QCOMPARE(reply->rawHeader("ETag"), faulty ? etag : QByteArray("\"v1\""));
        if (expected == 200) {
            QCOMPARE(got, body);
            continue;
        }
        QCOMPARE(reply->rawHeader("Content-Range"),
                 faulty ? contentRange : QByteArray("bytes 1000-1999/100000"));
        QCOMPARE(reply->rawHeader("Content-Encoding"),
                 faulty && fault == Fault::Encoded ? QByteArray("gzip") : QByteArray());
        // Only the short answer may end in an error; the other faults have to look like a success
        // to the network layer, so that just the headers or bytes give them away.
        QCOMPARE(reply->error() != QNetworkReply::NoError, faulty && cut);
        if (faulty && bytesAre != QLatin1String("asked")) {
            // Neither the bytes asked nor, where they are another version's, any of the body's.
            QCOMPARE(got.size(), 1000);
            QVERIFY(got != body.mid(1000, 1000));
            // Bytes from earlier in the body are found in it, at another place; another version's
            // bytes are found nowhere.
            QCOMPARE(body.indexOf(got) >= 0, bytesAre == QLatin1String("64 KiB earlier"));
            continue;
        }
        // The cut answer still names the full range in its header but delivers 500 of the 1000
        // bytes.
        QCOMPARE(got, body.mid(1000, faulty && cut ? 500 : 1000));
    }
    // Both requests count as range requests, even where the answer was the whole body.
    QCOMPARE(mirror.rangeRequests("/paper").size(), 2);
}

void tst_TestMirror::paced()
{
    // A cap per connection: the body comes in pieces over time, each connection at its own pace.
    TestMirror mirror;
    QVERIFY(mirror.listen());
    MirrorRoute route = MirrorRoute::body(pattern(300000, 8));
    // 300000 bytes at this rate take about 0.3 seconds, far below kBoundMs.
    route.bytesPerSecond = 1000000;
    mirror.setRoute("/paper", route);
    QList<QNetworkReply *> replies{get(mirror.baseUrl() + QStringLiteral("paper")),
                                   get(mirror.baseUrl() + QStringLiteral("paper"))};
    QList<int> reads{0, 0};
    // i is captured by value because the loop variable is gone when the signals come; reads is
    // shared and outlives them.
    for (int i = 0; i < 2; ++i)
        connect(replies[i], &QIODevice::readyRead, this, [&, i] { ++reads[i]; });
    for (int i = 0; i < 2; ++i) {
        QVERIFY(finish(replies[i]));
        QCOMPARE(replies[i]->readAll(), pattern(300000, 8));
        // At least five reads each. A body sent in one go could arrive in fewer.
        QVERIFY2(reads[i] > 4, "the pace should split the body");
    }
}

// No display is needed, but the network classes need the event loop that QCoreApplication brings.
QTEST_GUILESS_MAIN(tst_TestMirror)
#include "tst_testmirror.moc"
