/*
 * Checks what is worked out about a transfer from plain numbers and bytes: the percentage and the
 * text beside it, whether a body begins and ends as a PDF does, and the verdict on a finished
 * answer. PdfTail takes the body chunk by chunk and keeps its end, which endsLikePdf can then
 * judge. The verdict rows start from one sound answer and change a few fields each, so a failing
 * row points to the fields it touched. The slots depend neither on each other nor on a network.
 */
#include "failureprint.h"
#include "logic/pdfcheck.h"
#include "logic/progress.h"
#include "logic/progresstext.h"
#include "pagechunks.h"

#include <QtTest>

#include <limits>

class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void percent_data();
    void percent();
    void neverGoesBack();
    void pdfHead_data();
    void pdfHead();
    void pdfTail_data();
    void pdfTail();
    void pdfTailKept_data();
    void pdfTailKept();
    void pdfTailBounded();
    void completeness_data();
    void completeness();
    void text_data();
    void text();
};

// A test table stores its columns as meta types, so addColumn and QFETCH need PdfAnswer declared
// as one, outside the namespaces.
Q_DECLARE_METATYPE(PdfAnswer)

namespace {
// A whole paper as it arrived: 200, its length stated, every byte written.
PdfAnswer wholePaper()
{
    // 9 + 5000 + 7 = 5016 bytes, and the four counts below equal it, so an untouched copy passes
    // each length check.
    const QByteArray body = "%PDF-1.7\n" + QByteArray(5000, 'x') + "\n%%EOF\n";
    PdfAnswer answer;
    answer.status = 200;
    answer.statedLength = body.size();
    answer.bytesReceived = body.size();
    answer.bytesDecoded = body.size();
    answer.bytesWritten = body.size();
    answer.head = body.left(pdfHeadSize);
    answer.tail = body.right(pdfTailSize);
    return answer;
}

// Takes the answer by value, so the shared one in the caller stays whole for the next row.
PdfAnswer with(PdfAnswer answer, const std::function<void(PdfAnswer &)> &change)
{
    change(answer);
    return answer;
}
} // namespace

void TestProgress::percent_data()
{
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("percent");

    // Multiplying this by 100 would overflow. It is odd, so big / 2 falls just short of half and
    // the result truncates to 49.
    constexpr qint64 big = std::numeric_limits<qint64>::max();
    QTest::newRow("start") << qint64(0) << qint64(1000) << qint64(0);
    QTest::newRow("truncated") << qint64(999) << qint64(1000) << qint64(99);
    QTest::newRow("done") << qint64(1000) << qint64(1000) << qint64(100);
    // -1 stands for no percentage: a total of 0 or less gives nothing to divide by.
    QTest::newRow("empty answer, 0 of 0") << qint64(0) << qint64(0) << qint64(-1);
    QTest::newRow("bytes but zero total") << qint64(5) << qint64(0) << qint64(-1);
    QTest::newRow("unknown total") << qint64(12345) << qint64(-1) << qint64(-1);
    QTest::newRow("negative read") << qint64(-1) << qint64(10) << qint64(-1);
    QTest::newRow("more than announced") << qint64(150) << qint64(100) << qint64(150);
    QTest::newRow("50 MB halfway") << qint64(25'000'000) << qint64(50'000'000) << qint64(50);
    QTest::newRow("huge, no overflow") << big / 2 << big << qint64(49);
    QTest::newRow("huge, complete") << big << big << qint64(100);
}

void TestProgress::percent()
{
    QFETCH(qint64, read);
    QFETCH(qint64, total);
    QFETCH(qint64, percent);
    QCOMPARE(progressPercent(read, total), percent);
}

void TestProgress::neverGoesBack()
{
    // A 50 MB file reported in 64 KiB steps moves the bar 0..100 without a jump back.
    const qint64 total = 50'000'000;
    qint64 last = 0;
    // The last step of the loop is 762 * 65536 = 49,938,432, still 99 percent, so the full total
    // is checked by itself after it.
    for (qint64 read = 0; read <= total; read += 65536) {
        const qint64 p = progressPercent(read, total);
        QVERIFY(p >= last && p <= 100);
        last = p;
    }
    QCOMPARE(progressPercent(total, total), qint64(100));
}

void TestProgress::pdfHead_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("pdf");

    QTest::newRow("PDF") << QByteArray("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n") << true;
    QTest::newRow("after a preamble") << QByteArray(500, ' ') + "%PDF-1.4" << true;
    // The five bytes of the marker just fit into the first pdfHeadSize; in the next row the last
    // of them falls outside, and a marker seen in part does not count.
    QTest::newRow("last possible place") << QByteArray(pdfHeadSize - 5, 'x') + "%PDF-" << true;
    QTest::newRow("too late") << QByteArray(pdfHeadSize - 4, 'x') + "%PDF-" << false;
    QTest::newRow("HTML page") << QByteArray("<html><body>captcha</body></html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("lower case") << QByteArray("%pdf-1.7") << false;
}

void TestProgress::pdfHead()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, pdf);
    QCOMPARE(looksLikePdf(head), pdf);
}

void TestProgress::pdfTail_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("pdf");

    QTest::newRow("marker at the end") << QByteArray("0000 n\nstartxref\n9\n%%EOF") << true;
    QTest::newRow("line break after it") << QByteArray("startxref\n9\n%%EOF\r\n") << true;
    QTest::newRow("white space after it") << QByteArray("%%EOF \t\n\n\f") << true;
    QTest::newRow("HTML after it") << QByteArray("%%EOF\n<html>error</html>\n") << false;
    QTest::newRow("no marker") << QByteArray(2000, 'x') << false;
    QTest::newRow("marker cut") << QByteArray("startxref\n9\n%%EO") << false;
    // endsLikePdf must pass over white space as far back as it goes; a look at the last
    // pdfTailSize bytes alone would find only spaces.
    QTest::newRow("more white space than a kilobyte after it")
        << QByteArray("%%EOF") + QByteArray(2 * pdfTailSize, ' ') << true;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestProgress::pdfTail()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, pdf);
    QCOMPARE(endsLikePdf(tail), pdf);
}

void TestProgress::pdfTailKept_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("kept"); // what PdfTail gives once the body is in

    // No line break follows the marker, so paper.right(pdfTailSize) is the expected end however
    // much white space a row adds.
    const QByteArray end = "\nstartxref\n9\n%%EOF";
    const QByteArray paper = "%PDF-1.7\n" + QByteArray(5000, 'x') + end;
    QTest::newRow("marker at the end") << paper << paper.right(pdfTailSize);
    QTest::newRow("a line break after it") << paper + "\r\n" << paper.right(pdfTailSize);
    QTest::newRow("2 kB of spaces after it")
        << paper + QByteArray(2048, ' ') << paper.right(pdfTailSize);
    // The length 6 is given since the NUL would otherwise end the literal; repeated 500 times it
    // makes 3000 bytes.
    QTest::newRow("every kind of PDF white space after it")
        << paper + QByteArray(" \t\r\n\f\0", 6).repeated(500) << paper.right(pdfTailSize);
    // White space can be dropped only if nothing follows it. Here the marker does, so the spaces
    // before it count: pdfTailSize - 5 of them and the five bytes of %%EOF fill the tail.
    QTest::newRow("white space inside the body is kept")
        << "x" + QByteArray(3000, ' ') + "%%EOF\n"
        << QByteArray(pdfTailSize - 5, ' ') + "%%EOF";
    QTest::newRow("a short body") << QByteArray("%PDF-1.7 %%EOF \n")
                                  << QByteArray("%PDF-1.7 %%EOF");
    QTest::newRow("HTML after the marker") << paper + "\n<html>error</html>\n"
                                           << (paper + "\n<html>error</html>").right(pdfTailSize);
    QTest::newRow("only white space") << QByteArray(3000, '\n') << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestProgress::pdfTailKept()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, kept);
    // The kept bytes must not depend on how the body is cut: whole, byte by byte, in two at every
    // seventh place, and in pieces just below, at and above 1024 bytes.
    QList<QList<QByteArray>> chunkings{{body},
                                       cutPage(body, QVector<int>(body.size(), 1).toList())};
    for (int at = 1; at < body.size(); at += 7)
        chunkings << cutInTwo(body, at);
    for (const int size : {2, 1023, 1024, 1025, 4096})
        chunkings << cutPage(body, QVector<int>(body.size() / size + 1, size).toList());
    for (const QList<QByteArray> &chunks : chunkings) {
        PdfTail tail;
        for (const QByteArray &chunk : chunks)
            tail.append(chunk);
        QCOMPARE(tail.bytes(), kept);
    }
}

void TestProgress::pdfTailBounded()
{
    // A paper, then 16 MiB of white space in odd pieces: the marker is still
    // seen, and no more than two kilobytes are held at any time.
    PdfTail tail;
    tail.append("%PDF-1.7\n" + QByteArray(100000, 'x') + "\n%%EOF");
    const QByteArray space = QByteArray(" \r\n\t", 4).repeated(1000) + ' ';
    // Read before the loop too, so the hundred thousand bytes appended at once are held to the
    // limit as well.
    int most = tail.heldBytes();
    for (qint64 sent = 0; sent < 16 * 1024 * 1024; sent += space.size()) {
        tail.append(space);
        most = qMax(most, tail.heldBytes());
    }
    QVERIFY(endsLikePdf(tail.bytes()));
    QVERIFY2(most <= 2 * pdfTailSize, qPrintable(QString::number(most)));
}

void TestProgress::completeness_data()
{
    QTest::addColumn<PdfAnswer>("answer");
    QTest::addColumn<QString>("reason");  // a word of it; empty: the paper is whole
    QTest::addColumn<Failure>("failure"); // what the user is told when it is not

    const Failure noFailure{};
    const Failure cut{FailureKind::CutShort};
    const Failure notWhole{FailureKind::NotWholePdf};
    const PdfAnswer whole = wholePaper();
    QTest::newRow("whole, length stated") << whole << QString() << noFailure;
    QTest::newRow("203 from a cache")
        << with(whole, [](PdfAnswer &a) { a.status = 203; }) << QString() << noFailure;
    QTest::newRow("no length, whole")
        << with(whole, [](PdfAnswer &a) { a.statedLength = -1; }) << QString() << noFailure;
    // The stated length is compared with the 1234 bytes received, not with the 5016 they decode
    // to.
    QTest::newRow("gzip: the length counts compressed bytes") << with(whole, [](PdfAnswer &a) {
        a.encoded = a.encodedStreamEnded = true;
        a.statedLength = a.bytesReceived = 1234;
    }) << QString() << noFailure;
    QTest::newRow("gzip, no length, its stream ended") << with(whole, [](PdfAnswer &a) {
        a.encoded = a.encodedStreamEnded = true;
        a.statedLength = -1;
        a.bytesReceived = 1234;
    }) << QString() << noFailure;
    // encodedStreamEnded is not set here: head and tail look right and no length was stated, so
    // the missing end of the gzip stream is the only sign of the cut.
    QTest::newRow("gzip cut where a flush ended, a PDF's end there")
        << with(whole,
                [](PdfAnswer &a) {
                    a.encoded = true;
                    a.statedLength = -1;
                    a.bytesReceived = 1234;
                })
        << QStringLiteral("compressed stream") << cut;
    QTest::newRow("gzip, fewer compressed bytes than stated") << with(whole, [](PdfAnswer &a) {
        a.encoded = a.encodedStreamEnded = true;
        a.statedLength = 1234;
        a.bytesReceived = 1000;
    }) << QStringLiteral("stated") << cut;
    // The stream's end is not set here either, yet the decoder's error comes first and makes it a
    // broken file rather than a cut one.
    QTest::newRow("gzip broken") << with(whole,
                                         [](PdfAnswer &a) {
                                             a.encoded = true;
                                             a.decodeError =
                                                 QStringLiteral("the compressed stream is broken");
                                         })
                                 << QStringLiteral("broken") << notWhole;
    QTest::newRow("network error") << with(whole,
                                           [](PdfAnswer &a) {
                                               a.networkError = QStringLiteral("Connection closed");
                                               a.network = {FailureKind::CutShort};
                                           })
                                   << QStringLiteral("Connection closed") << cut;
    // Both the network error and the 404 would do as a reason; the error's text wins, so it is
    // judged before the status.
    QTest::newRow("network error, whatever the status") << with(whole, [](PdfAnswer &a) {
        a.status = 404;
        a.networkError = QStringLiteral("server replied: Not Found");
        a.network = {FailureKind::HttpStatus, 404};
    }) << QStringLiteral("Not Found") << Failure{FailureKind::HttpStatus, 404};
    // Of the statuses tested, only 200 and 203 are accepted: 206 announces a part of the file, and
    // 204 and 304 carry no body, even if the bytes here look whole.
    for (int status : {206, 204, 304, 201, 404, 500})
        QTest::addRow("status %d", status)
            << with(whole, [status](PdfAnswer &a) { a.status = status; })
            << QStringLiteral("status %1").arg(status) << Failure{FailureKind::HttpStatus, status};
    // The three counts fall to 5015 together, so only the stated length disagrees; a byte too
    // many, in the next row, is not a cut but a wrong file.
    QTest::newRow("fewer bytes than stated") << with(whole, [](PdfAnswer &a) {
        a.bytesReceived = a.bytesDecoded = a.bytesWritten = a.statedLength - 1;
    }) << QStringLiteral("stated") << cut;
    QTest::newRow("more bytes than stated") << with(whole, [](PdfAnswer &a) {
        a.bytesReceived = a.bytesDecoded = a.bytesWritten = a.statedLength + 1;
    }) << QStringLiteral("stated") << notWhole;
    QTest::newRow("a byte not written")
        << with(whole, [](PdfAnswer &a) { a.bytesWritten -= 1; }) << QStringLiteral("written")
        << Failure{FailureKind::CannotWrite};
    QTest::newRow("not a PDF") << with(whole, [](PdfAnswer &a) { a.head = "<html>captcha</html>"; })
                               << QStringLiteral("not a PDF") << notWhole;
    QTest::newRow("PDF head, then HTML")
        << with(whole, [](PdfAnswer &a) { a.tail = "<p>Service unavailable</p></html>\n"; })
        << QStringLiteral("%%EOF") << notWhole;
    // With no length stated, a cut cannot be told from a wrong file, hence NotWholePdf and not
    // CutShort.
    QTest::newRow("cut without a length") << with(whole, [](PdfAnswer &a) {
        a.statedLength = -1;
        a.tail = QByteArray(pdfTailSize, 'x');
    }) << QStringLiteral("%%EOF") << notWhole;
    QTest::newRow("empty") << with(whole,
                                   [](PdfAnswer &a) {
                                       a.statedLength = a.bytesReceived = a.bytesDecoded =
                                           a.bytesWritten = 0;
                                       a.head = a.tail = QByteArray();
                                   })
                           << QStringLiteral("not a PDF") << notWhole;
}

// incompleteBecause and judgePdfAnswer must give the same reason, word for word; the table names
// only a part of it, so the wording around that part may change.
void TestProgress::completeness()
{
    QFETCH(PdfAnswer, answer);
    QFETCH(QString, reason);
    QFETCH(Failure, failure);
    const QString got = incompleteBecause(answer);
    QVERIFY2(reason.isEmpty() ? got.isEmpty() : got.contains(reason), qPrintable(got));
    const PdfVerdict verdict = judgePdfAnswer(answer);
    QCOMPARE(verdict.reason, got);
    QCOMPARE(verdict.failure, failure);
}

void TestProgress::text_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");

    constexpr qint64 mb = 1024 * 1024;
    constexpr double mbs = 1024 * 1024;
    // (50 - 12.3) / 2.1 = 17.95 s, shown as 18. Times are rounded up: 2048 KB at 20 KB/s is 102.4
    // s, shown as 1 min 43 s, and in the hours row 10240 s is 2 h 50 min 40 s, shown as 2 h 51
    // min.
    QTest::newRow("a large paper")
        << qint64(12.3 * mb) << 50 * mb << 2.1 * mbs << "12.3 / 50.0 MB · 2.1 MB/s · 还需 18 秒";
    QTest::newRow("no rate yet") << qint64(0) << 50 * mb << 0.0 << "0.0 / 50.0 MB";
    QTest::newRow("a slow link") << 2 * mb << 4 * mb << 20.0 * 1024
                                 << "2.0 / 4.0 MB · 20 KB/s · 还需 1 分 43 秒";
    QTest::newRow("hours left") << qint64(0) << 100 * mb << 10.0 * 1024
                                << "0.0 / 100.0 MB · 10 KB/s · 还需 2 小时 51 分";
    // The rate is above zero, but the time left would run to some 10^11 seconds, so it is left out
    // while the rate shows as 0 KB/s.
    QTest::newRow("a stuck link") << qint64(0) << 100 * mb << 0.001 << "0.0 / 100.0 MB · 0 KB/s";
    // The total picks the unit for both sizes, and the rate picks its own. The 0.15 s left round
    // up to 1.
    QTest::newRow("under a megabyte") << qint64(150 * 1024) << qint64(300 * 1024) << 1024.0 * 1024
                                      << "150 / 300 KB · 1.0 MB/s · 还需 1 秒";
    QTest::newRow("all of it") << 50 * mb << 50 * mb << 2.0 * mbs << "50.0 / 50.0 MB · 2.0 MB/s";
    QTest::newRow("no total: the percentage alone")
        << 5 * mb << qint64(-1) << 2.0 * mbs << QString();
    QTest::newRow("an empty answer") << qint64(0) << qint64(0) << 0.0 << QString();
}

void TestProgress::text()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QFETCH(double, rate);
    QFETCH(QString, text);
    QCOMPARE(transferText(received, total, rate), text);
}

QTEST_APPLESS_MAIN(TestProgress)
#include "tst_progress.moc"
