#include "logic/filename.h"
#include "logic/pdfaddress.h"

#include <QtTest>

// What the link that the page gives makes of the download: the name offered
// in the save dialog, and whether it may be fetched at all.
class TestPdfLink : public QObject {
    Q_OBJECT

private slots:
    void suggested_data();
    void suggested();
    void fetchable_data();
    void fetchable();
};

void TestPdfLink::suggested_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << QStringLiteral("https://host/path/paper.pdf")
                           << QStringLiteral("paper.pdf");
    QTest::newRow("fragment ignored")
        << QStringLiteral("https://host/path/paper.pdf#view=FitH' id='pdf")
        << QStringLiteral("paper.pdf");
    QTest::newRow("query ignored")
        << QStringLiteral("https://host/get/paper.pdf?token=1") << QStringLiteral("paper.pdf");
    QTest::newRow("no fragment keeps the element's rest")
        << QStringLiteral("https://host/path/paper.pdf' id='pdf")
        << QStringLiteral("paper.pdf' id='pdf");
    QTest::newRow("encoded space decoded")
        << QStringLiteral("https://host/a/my%20paper.pdf") << QStringLiteral("my paper.pdf");
    QTest::newRow("path ends with slash") << QStringLiteral("https://host/path/") << QString();
    QTest::newRow("no path") << QStringLiteral("https://host") << QString();
    QTest::newRow("encoded slash leaves no folder part")
        << QStringLiteral("https://host/a/..%2F..%2Fetc%2Fpasswd") << QStringLiteral("passwd");
    QTest::newRow("non-ASCII name")
        << QStringLiteral("https://host/a/%E8%AE%BA%E6%96%87.pdf") << QStringLiteral("论文.pdf");
}

void TestPdfLink::suggested()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    QCOMPARE(suggestedFileName(QUrl(link, QUrl::TolerantMode)), name);
}

void TestPdfLink::fetchable_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("fetchable");

    QTest::newRow("https with a host") << QStringLiteral("https://host/a.pdf#v") << true;
    QTest::newRow("https with a port") << QStringLiteral("https://127.0.0.1:8443/a.pdf") << true;
    QTest::newRow("no host") << QStringLiteral("https:///etc/passwd.pdf") << false;
    QTest::newRow("port but no host") << QStringLiteral("https://:8443/a.pdf") << false;
    QTest::newRow("plain http") << QStringLiteral("http://host/a.pdf") << false;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("data") << QStringLiteral("data:application/pdf;base64,JVBERi0=") << false;
    QTest::newRow("resource") << QStringLiteral("qrc:/icon.ico") << false;
    QTest::newRow("element left whole") << QStringLiteral("<iframe src='x.pdf' id='pdf") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPdfLink::fetchable()
{
    QFETCH(QString, link);
    QFETCH(bool, fetchable);
    QCOMPARE(isFetchablePdfAddress(QUrl(link, QUrl::TolerantMode)), fetchable);
}

QTEST_APPLESS_MAIN(TestPdfLink)
#include "tst_pdflink.moc"
