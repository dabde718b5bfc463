/*
 * Checks that ContentDecoder gives back the original bytes and reports correctly how a stream
 * finished. Each data row names an encoding, the bytes sent and the expected outcome; decode()
 * runs them through a new decoder, and the test repeats every row with several piece sizes. The
 * end flag and the error are checked separately, because a stream can stop early without an error,
 * or end properly and still be refused.
 */
#include "compression.h"
#include "logic/contentdecoder.h"
#include "mirrorsession.h"

#include <QtTest>

Q_DECLARE_METATYPE(Wrapper)

namespace {
const QByteArray body = pdfBody(200 * 1024);
// An early revision's end: a PDF's last bytes, well before the body's own.
const int earlyEnd = int(body.indexOf('\n', 60 * 1024)) + 1;

struct Decoded {
    QByteArray bytes;
    bool ended = false;
    QString error;
};

// Stops at the first error, so nothing more is fed to a failed decoder. piece must be above zero
// or the loop would not advance; mid() shortens the last piece.
Decoded decode(const QByteArray &encoding, const QByteArray &sent, int piece)
{
    ContentDecoder decoder(encoding);
    Decoded out;
    for (int at = 0; at < sent.size() && decoder.error().isEmpty(); at += piece)
        out.bytes += decoder.feed(sent.mid(at, piece));
    out.ended = decoder.ended();
    out.error = decoder.error();
    return out;
}
} // namespace

// Undoing a compressed answer, and telling a stream that reached its own
// end from one cut short, however it is cut into pieces.
class TestContentDecoder : public QObject {
    Q_OBJECT

private slots:
    void decoded_data();
    void decoded();
    void unknownEncoding();
};

void TestContentDecoder::decoded_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("paper"); // what comes out
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("error"); // a word of it; empty for none

    QTest::newRow("identity") << QByteArray("identity") << body << body << false << QString();
    QTest::newRow("none named") << QByteArray() << body << body << false << QString();
    QTest::newRow("gzip") << QByteArray("gzip") << compressed(body, Wrapper::Gzip) << body << true
                          << QString();
    QTest::newRow("x-gzip, any case")
        << QByteArray(" X-GZIP ") << compressed(body, Wrapper::Gzip) << body << true << QString();
    QTest::newRow("deflate as zlib")
        << QByteArray("deflate") << compressed(body, Wrapper::Zlib) << body << true << QString();
    // The name "deflate" has to work for data with a zlib wrapper and for bare deflate data alike.
    QTest::newRow("deflate sent raw")
        << QByteArray("deflate") << compressed(body, Wrapper::RawDeflate) << body << true
        << QString();
    // A cut at a flush yields every byte before it and no error, so ended is the only sign that
    // more should have come.
    QTest::newRow("gzip cut where a full flush ended, at an early end")
        << QByteArray("gzip") << compressed(body, Wrapper::Gzip, earlyEnd) << body.left(earlyEnd)
        << false << QString();
    QTest::newRow("zlib cut where a full flush ended")
        << QByteArray("deflate") << compressed(body, Wrapper::Zlib, earlyEnd) << body.left(earlyEnd)
        << false << QString();
    QByteArray wrongCheck = compressed(body, Wrapper::Gzip);
    // A gzip stream closes with a four-byte checksum and a four-byte length, so size - 6 lies in
    // the checksum. XOR with a nonzero value is certain to change it.
    wrongCheck[wrongCheck.size() - 6] = char(wrongCheck[wrongCheck.size() - 6] ^ 0x55);
    QTest::newRow("gzip whose trailer does not match")
        << QByteArray("gzip") << wrongCheck << QByteArray() << false << "broken";
    QTest::newRow("bytes after the stream's end")
        << QByteArray("gzip") << compressed(body, Wrapper::Gzip) + "<html>" << QByteArray() << true
        << "after the end";
    QTest::newRow("not compressed at all")
        << QByteArray("gzip") << body << QByteArray() << false << "broken";
}

void TestContentDecoder::decoded()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, paper);
    QFETCH(bool, ended);
    QFETCH(QString, error);

    for (const int piece : {sent.size(), 1, 7, 1000, 64 * 1024}) {
        const Decoded out = decode(encoding, sent, qMax(piece, 1));
        const QString where = QStringLiteral("in pieces of %1").arg(piece);
        // Rows that expect an error leave paper empty, as output given before the error is not
        // compared.
        if (error.isEmpty()) {
            QVERIFY2(out.error.isEmpty(), qPrintable(where + QLatin1Char(' ') + out.error));
            QVERIFY2(out.bytes == paper, qPrintable(where));
        } else {
            QVERIFY2(out.error.contains(error), qPrintable(where + QLatin1Char(' ') + out.error));
        }
        QVERIFY2(out.ended == ended, qPrintable(where));
    }
}

void TestContentDecoder::unknownEncoding()
{
    // A decoder built for a refused encoding anyway must yield no bytes and report an error.
    QVERIFY(!ContentDecoder::canDecode("br"));
    ContentDecoder decoder("br");
    QVERIFY(decoder.feed("anything").isEmpty());
    QVERIFY(!decoder.error().isEmpty());
}

QTEST_GUILESS_MAIN(TestContentDecoder)
#include "tst_contentdecoder.moc"
