// Reading an HTTP/1.1 answer as the engine does for a host whose interim
// answers Qt cannot read past: whatever pieces the bytes come in, the same
// head, the same body and the same end.
#include "logic/httpanswer.h"

#include <QtTest>

// QTest keeps each cell of a data row in a QVariant, so the enum has to be a declared metatype
// before addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(HttpAnswer::State)

namespace {
// What one reading came to, copied out so that it outlives the HttpAnswer. The state has no
// default, so whoever makes a Read must set it.
struct Read {
    HttpAnswer::State state;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    int interim = 0;
};

// Feeds the bytes to a fresh reader in slices and joins what each feed gives back as body. mid()
// shortens the last slice: 10 bytes in pieces of 4 go as 4, 4 and 2. A piece of 0 would never end
// the loop.
Read readInPieces(const QByteArray &sent, int piece, bool closed)
{
    HttpAnswer answer;
    Read read;
    for (int at = 0; at < sent.size(); at += piece)
        read.body += answer.feed(sent.mid(at, piece));
    // Told only after the last byte, because the close itself decides the end: it completes a body
    // without a stated length and breaks one that is still owed bytes.
    if (closed)
        answer.closed();
    read.state = answer.state();
    // 0 stands for "no final head was accepted", which is what the rows with a refused head
    // expect.
    read.status = answer.hasHead() ? answer.status() : 0;
    read.contentType = answer.header("content-type");
    read.interim = answer.interimAnswers();
    return read;
}

// A whole interim answer with its blank line, so it can stand before any other. The head below
// lacks its blank line: a row adds its own headers and then the "\r\n" that ends them.
const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n";
} // namespace

class TestHttpAnswer : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void repeatedHeadersJoined();
    void headOfAnAnswerToHead();
};

// Done without a close means the answer's own framing ended it. Broken with status 200 means the
// head was good and the body failed; Broken with status 0 means no final head was accepted.
void TestHttpAnswer::answers_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("closed"); // the connection closed after it
    QTest::addColumn<HttpAnswer::State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("interim");

    using S = HttpAnswer::State;
    const QByteArray body = "%PDF-1.4 a paper\n%%EOF\n";
    // Counted from the body, 17 + 6 = 23 bytes, so that the two cannot drift apart.
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    QTest::newRow("a length") << head + length + "\r\n" + body << false << S::Done << 200 << body
                              << 0;
    QTest::newRow("103 Early Hints first")
        << hints + head + length + "\r\n" + body << false << S::Done << 200 << body << 1;
    QTest::newRow("100 Continue, then 103, then the answer")
        << "HTTP/1.1 100 Continue\r\n\r\n" + hints + head + length + "\r\n" + body << false
        << S::Done << 200 << body << 2;
    // The replacement runs over head and body alike. The stated length still holds only because
    // this body has no "\r\n" in it to shrink.
    QTest::newRow("bare line feeds")
        << QByteArray(hints + head + length + "\r\n" + body).replace("\r\n", "\n") << false
        << S::Done << 200 << QByteArray(body).replace("\r\n", "\n") << 1;
    // The size 5 covers "%PDF-" and the extension after it is skipped; the other 18 bytes are
    // announced as hex 12. The trailer comes after the 0 chunk and must not turn up in the body.
    QTest::newRow("in chunks, an extension and a trailer")
        << head + "Transfer-Encoding: chunked\r\n\r\n5;x=y\r\n%PDF-\r\n" +
               QByteArray::number(body.size() - 5, 16) + "\r\n" + body.mid(5) +
               "\r\n0\r\nX-Trailer: 1\r\n\r\n"
        << false << S::Done << 200 << body << 0;
    QTest::newRow("chunks in upper-case hex")
        << head + "Transfer-Encoding: chunked\r\n\r\n1A\r\n" + QByteArray(26, 'x') + "\r\n0\r\n\r\n"
        << false << S::Done << 200 << QByteArray(26, 'x') << 0;
    // The length says 23 but the chunks hold 3 bytes. Going by the length would take the chunk
    // sizes for body and then wait for more.
    QTest::newRow("chunks before the length, which is then no matter")
        << head + length + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"
        << false << S::Done << 200 << QByteArray("abc") << 0;
    // With neither length nor chunks only the close can finish the body; the next row sends the
    // same bytes without it and stays in Body.
    QTest::newRow("up to the close") << head + "\r\n" + body << true << S::Done << 200 << body << 0;
    QTest::newRow("up to the close, not closed yet")
        << head + "\r\n" + body << false << S::Body << 200 << body << 0;
    QTest::newRow("the same length twice")
        << head + length + length + "\r\n" + body << false << S::Done << 200 << body << 0;
    QTest::newRow("a 404 with its page")
        << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone") << false << S::Done
        << 404 << QByteArray("gone") << 0;
    // Done straight after the head: a reader that believed the length would wait for ten bytes
    // that a 204 never has.
    QTest::newRow("204: no body whatever it says")
        << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n") << false << S::Done
        << 204 << QByteArray() << 0;
    // The ten bytes given out before the cut stay in the result, so the caller has to look at the
    // state before trusting the body.
    QTest::newRow("a length, cut short")
        << head + length + "\r\n" + body.left(10) << true << S::Broken << 200 << body.left(10) << 0;
    // The size is hex, so 16 bytes are due and 3 came.
    QTest::newRow("chunks, cut short") << head + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc"
                                       << true << S::Broken << 200 << QByteArray("abc") << 0;
    // A 103 is not the answer, so the close finds no head to report.
    QTest::newRow("only the hints, then the close")
        << hints << true << S::Broken << 0 << QByteArray() << 1;
    // In pieces of one byte, "def" arrives when the answer is already Done; those feeds must
    // return nothing and leave the state alone.
    QTest::newRow("bytes past a stated length are not the body")
        << head + "Content-Length: 3\r\n\r\nabcdef" << false << S::Done << 200 << QByteArray("abc")
        << 0;
    QTest::newRow("two lengths that differ")
        << head + "Content-Length: 3\r\nContent-Length: 4\r\n\r\nabcd" << false << S::Broken << 0
        << QByteArray() << 0;
    QTest::newRow("a negative length")
        << head + "Content-Length: -1\r\n\r\nabcd" << false << S::Broken << 0 << QByteArray() << 0;
    QTest::newRow("a chunk size that is no number")
        << head + "Transfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n"
        << false << S::Broken << 200 << QByteArray() << 0;
    // Twenty hex digits make 80 bits, more than a 64-bit size can hold, so the number must be
    // refused and not wrap round to a small one.
    QTest::newRow("a chunk size past any answer")
        << head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray(20, 'f') + "\r\n"
        << false << S::Broken << 200 << QByteArray() << 0;
    // After "ab" a line end is due and "c" comes instead. The two bytes were already handed out.
    QTest::newRow("a chunk longer than its size")
        << head + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n"
        << false << S::Broken << 200 << QByteArray("ab") << 0;
    QTest::newRow("no status line")
        << QByteArray("<html>hello</html>\r\n\r\n") << false << S::Broken << 0 << QByteArray() << 0;
    QTest::newRow("HTTP/2 in words")
        << QByteArray("HTTP/2 200 OK\r\n\r\n") << false << S::Broken << 0 << QByteArray() << 0;
    // A 1xx status, yet not passed over as 100 and 103 are: what follows it would no longer be
    // HTTP/1.1.
    QTest::newRow("a switch of protocol not asked for")
        << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n") << false
        << S::Broken << 0 << QByteArray() << 0;
    QTest::newRow("a header without a name") << head + ": x\r\n\r\n"
                                             << false << S::Broken << 0 << QByteArray() << 0;
    QTest::newRow("a head past 64 KiB")
        << head + "X-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n"
        << false << S::Broken << 0 << QByteArray() << 0;
    // Each of these heads is only 61 bytes, so a limit on a single head would never stop them;
    // they have to be bounded together.
    QByteArray endlessHints;
    while (endlessHints.size() < 70 * 1024)
        endlessHints += hints;
    QTest::newRow("interim answers without end")
        << endlessHints << false << S::Broken << 0 << QByteArray() << 0;
}

void TestHttpAnswer::answers()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, closed);
    QFETCH(HttpAnswer::State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, interim);

    // Pieces of 1 part every "\r" from its "\n", 7 cuts through words and sizes, and the last size
    // sends all at once. The outcome must be the same for each.
    for (const int piece : {1, 2, 7, 4096, int(sent.size())}) {
        const Read read = readInPieces(sent, piece, closed);
        const QByteArray shown = "in pieces of " + QByteArray::number(piece);
        QVERIFY2(read.state == state, shown.constData());
        QVERIFY2(read.status == status, shown.constData());
        QVERIFY2(read.body == body, shown.constData());
        // How many interim answers and which headers a broken answer still shows is left open; the
        // interim column of such a row is not compared.
        if (state != HttpAnswer::State::Broken) {
            QVERIFY2(read.interim == interim, shown.constData());
            // Holds because each finished 200 row is built on the shared head, and the 404 and 204
            // rows name no type. A new 200 row with a head of its own would fail here.
            QVERIFY2(read.contentType == (status == 200 ? "application/pdf" : ""),
                     shown.constData());
        }
    }
}

void TestHttpAnswer::repeatedHeadersJoined()
{
    HttpAnswer answer;
    // Names match whatever their case, repeated values join in the order they came, and the line
    // that starts with spaces continues the one before it, its line break and indent becoming one
    // space.
    answer.feed(hints + "HTTP/1.1 200 OK\r\nVary: a\r\nvary: b\r\nX-Folded: one\r\n  two\r\n"
                        "Content-Length: 0\r\n\r\n");
    QCOMPARE(answer.state(), HttpAnswer::State::Done);
    QCOMPARE(answer.header("VARY"), QByteArray("a, b"));
    QCOMPARE(answer.header("x-folded"), QByteArray("one two"));
    // The hints' own headers are not the answer's.
    QCOMPARE(answer.header("Link"), QByteArray());
    QCOMPARE(answer.statedLength(), 0);
    HttpAnswer sized;
    // Stops two bytes short, to show that the stated length is the whole 5 and not what is still
    // to come.
    sized.feed(head + "Content-Length: 5\r\n\r\nhel");
    QCOMPARE(sized.statedLength(), 5);
    sized.feed("lo");
    QCOMPARE(sized.state(), HttpAnswer::State::Done);
    QCOMPARE(sized.statedLength(), 5); // still what it said, once read
    QCOMPARE(answer.reason(), QByteArray("OK"));
}

void TestHttpAnswer::headOfAnAnswerToHead()
{
    // False says that no body will follow, as after a HEAD request. The 1000 bytes are then only
    // information and the head alone makes the answer Done.
    HttpAnswer answer(false);
    answer.feed(head + "Content-Length: 1000\r\n\r\n");
    QCOMPARE(answer.state(), HttpAnswer::State::Done);
    QCOMPARE(answer.status(), 200);
}

// No application object is made: the reader is fed by hand and needs no event loop.
QTEST_APPLESS_MAIN(TestHttpAnswer)
#include "tst_httpanswer.moc"
