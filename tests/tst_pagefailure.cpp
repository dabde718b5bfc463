/*
 * Checks what is reported when a paper's page yields no PDF link. The same question is put at two
 * levels: reason() hands pageFailure() a made-up PageOutcome and compares the kind and the text,
 * while traced() runs a whole download against a mirror that misbehaves and reads the reason back
 * from the trace. The first reaches outcomes that are hard to stage, such as a redirect loop; the
 * second shows that real network errors end up in the same words.
 */
#include "expectedboxes.h"
#include "failureprint.h"
#include "lintavotestpeer.h"
#include "logic/pagefailure.h"
#include "mirrorsession.h"
#include "testpaper.h"

#include <QTcpServer>
#include <QtTest>

using Peer = LintavoTestPeer;

namespace {
// What the trace line begins with; traced() cuts it off by its length to get at the reason behind
// it.
const QString label = QStringLiteral("页面未给出PDF链接： ");
} // namespace

class TestPageFailure : public QObject {
    Q_OBJECT

private slots:
    void reason_data();
    void reason();
    void traced_data();
    void traced();
};

// Two failures to a row: what the network reported goes in, what the user is told comes out. They
// differ where the network's view would mislead or where it saw no error at all.
void TestPageFailure::reason_data()
{
    QTest::addColumn<bool>("networkError");
    QTest::addColumn<QString>("errorText");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("abandoned");
    QTest::addColumn<Failure>("network"); // the network's error in kinds
    QTest::addColumn<QString>("reason");
    QTest::addColumn<Failure>("failure"); // what the user is told

    const QString notFound = QStringLiteral("Host a.lintavo.example not found");
    const Failure none;
    // No status ever came, so the network's own kind and text pass through unchanged.
    QTest::newRow("host not found")
        << true << notFound << 0 << false << Failure{FailureKind::HostNotFound} << notFound
        << Failure{FailureKind::HostNotFound};
    QTest::newRow("refused") << true << "Connection refused" << 0 << false
                             << Failure{FailureKind::ConnectionRefused} << "Connection refused"
                             << Failure{FailureKind::ConnectionRefused};
    // With an error status the number says it all, and the network's "server replied" wording is
    // dropped.
    QTest::newRow("404") << true << "server replied: Not Found" << 404 << false
                         << Failure{FailureKind::HttpStatus, 404} << "HTTP status 404"
                         << Failure{FailureKind::HttpStatus, 404};
    QTest::newRow("503") << true << "server replied: Service Unavailable" << 503 << false
                         << Failure{FailureKind::HttpStatus, 503} << "HTTP status 503"
                         << Failure{FailureKind::HttpStatus, 503};
    // The status is 302 here, but the network's error is the real cause and goes before it.
    QTest::newRow("redirect loop")
        << true << "Too many redirects" << 302 << false << Failure{FailureKind::TooManyRedirects}
        << "Too many redirects" << Failure{FailureKind::TooManyRedirects};
    // The network saw nothing wrong, so the status alone has to make this a failure.
    QTest::newRow("3xx without a place to go")
        << false << "" << 304 << false << none << "HTTP status 304"
        << Failure{FailureKind::HttpStatus, 304};
    // A 200 is no fault to report, so the text is the network's again.
    QTest::newRow("cut short after 200")
        << true << "Connection closed" << 200 << false << Failure{FailureKind::CutShort}
        << "Connection closed" << Failure{FailureKind::CutShort};
    QTest::newRow("page without the element")
        << false << "" << 200 << false << none << "no PDF element"
        << Failure{FailureKind::NoPdfElement};
    // Giving up on an oversized page cancels the request, which the network then reports as an
    // error of its own. The abandoned flag must win over it, or the user would read that the site
    // did not answer.
    QTest::newRow("page too large")
        << true << "Operation canceled" << 200 << true << Failure{FailureKind::NoAnswer, 0, 60}
        << "no PDF element in the first 32 MiB" << Failure{FailureKind::NoPdfElement};
}

void TestPageFailure::reason()
{
    QFETCH(bool, networkError);
    QFETCH(QString, errorText);
    QFETCH(int, status);
    QFETCH(bool, abandoned);
    QFETCH(Failure, network);
    QFETCH(QString, reason);
    QFETCH(Failure, failure);
    // Filled in here so that the rows need not give the same text twice.
    network.detail = errorText;
    const PageOutcome outcome{networkError, status, abandoned, network};
    // The expected failure carries no detail, so this compares the kind and its numbers; the text
    // is checked by itself on the next line.
    QCOMPARE(pageFailure(outcome), failure);
    QCOMPARE(pageFailure(outcome).detail, reason);
}

void TestPageFailure::traced_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("reason"); // the traced text starts with it

    QTest::newRow("page 404") << QStringLiteral("404") << QStringLiteral("\"HTTP status 404\"");
    QTest::newRow("page 500") << QStringLiteral("500") << QStringLiteral("\"HTTP status 500\"");
    QTest::newRow("no element") << QStringLiteral("no element")
                                << QStringLiteral("\"no PDF element\"");
    QTest::newRow("connection refused")
        << QStringLiteral("refused") << QStringLiteral("\"Connection refused\"");
    // The closing quote is left off because more text follows, which depends on the TLS library.
    // Where a row has the quote, the whole reason must match.
    QTest::newRow("untrusted certificate")
        << QStringLiteral("untrusted") << QStringLiteral("\"SSL handshake failed");
    QTest::newRow("cut short") << QStringLiteral("cut") << QStringLiteral("\"Connection closed\"");
    // Takes as long as the window's own limit, so this row is by far the slowest.
    QTest::newRow("never answers")
        << QStringLiteral("never") << QStringLiteral("\"no PDF link within 20 s\"");
}

void TestPageFailure::traced()
{
    QFETCH(QString, where);
    QFETCH(QString, reason);

    MirrorSession s;
    TestMirror untrusted;
    QVERIFY(untrusted.listen(TestMirror::Certificate::Untrusted));
    // Listening for a moment is how a free port is found; nothing is ever served from it.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QByteArray plainPage = "<html><body><p>No viewer here</p></body></html>";
    // The spaces bring the page to 4047 bytes, so a cut after 100 falls well before its end.
    MirrorRoute cut = MirrorRoute::body(plainPage + QByteArray(4000, ' '));
    cut.dropAfterBytes = 100;
    MirrorRoute never;
    never.neverAnswer = true;
    const QHash<QString, MirrorRoute> routes{
        {"404", MirrorRoute::body("<html>not found</html>", 404)},
        {"500", MirrorRoute::body("<html>busy</html>", 500)},
        {"no element", MirrorRoute::body(plainPage)},
        {"cut", cut},
        {"never", never}};
    // "refused" and "untrusted" are not in the table and get a default route, which does not
    // matter: the window is sent to another address for them below.
    s.mirror.setRoute(pagePath, routes.value(where));
    // Closed before the window knows the port: a connection it opened ahead
    // to a port still listening would end closed, not refused.
    const quint16 closedPort = closed.serverPort();
    closed.close();
    if (where == QLatin1String("refused"))
        Peer::setWebSite(*s.window, QStringLiteral("https://127.0.0.1:%1/").arg(closedPort));
    if (where == QLatin1String("untrusted"))
        Peer::setWebSite(*s.window, untrusted.baseUrl());

    s.download(doi);
    QVERIFY(s.driver.waitForBoxes(1));
    // The user sees the same box whatever the cause; only the trace tells the rows apart.
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{pageFailedBox()});
    const QStringList lines = s.trace.startingWith(label);
    QCOMPARE(lines.size(), 1);
    // Prints the whole line on a mismatch, since a prefix that fails does not show what came
    // instead.
    QVERIFY2(lines.first().mid(label.size()).startsWith(reason), qPrintable(lines.first()));
}

QTEST_MAIN(TestPageFailure)
#include "tst_pagefailure.moc"
