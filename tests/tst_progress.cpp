#include "logic/pdfcheck.h"
#include "logic/progress.h"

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
};

void TestProgress::percent_data()
{
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("percent");

    constexpr qint64 big = std::numeric_limits<qint64>::max();
    QTest::newRow("start") << qint64(0) << qint64(1000) << qint64(0);
    QTest::newRow("truncated") << qint64(999) << qint64(1000) << qint64(99);
    QTest::newRow("done") << qint64(1000) << qint64(1000) << qint64(100);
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

QTEST_APPLESS_MAIN(TestProgress)
#include "tst_progress.moc"
