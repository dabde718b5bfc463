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
    void address_data();
    void address();
    void fetchable_data();
    void fetchable();
};

void TestPdfLink::suggested_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");

    const QString longStem(300, QLatin1Char('a'));
    const QString longChinese(100, QChar(0x8bba)); // three UTF-8 bytes each
    QTest::newRow("plain") << QStringLiteral("https://host/path/paper.pdf")
                           << QStringLiteral("paper.pdf");
    QTest::newRow("fragment ignored")
        << QStringLiteral("https://host/path/paper.pdf#view=FitH") << QStringLiteral("paper.pdf");
    QTest::newRow("query ignored")
        << QStringLiteral("https://host/get/paper.pdf?token=1") << QStringLiteral("paper.pdf");
    QTest::newRow("encoded space decoded")
        << QStringLiteral("https://host/a/my%20paper.pdf") << QStringLiteral("my paper.pdf");
    QTest::newRow("path ends with slash: the fallback")
        << QStringLiteral("https://host/path/") << QStringLiteral("paper.pdf");
    QTest::newRow("no path: the fallback")
        << QStringLiteral("https://host") << QStringLiteral("paper.pdf");
    QTest::newRow("encoded slash: the fallback")
        << QStringLiteral("https://host/a/..%2F..%2Fetc%2Fpasswd") << QStringLiteral("paper.pdf");
    QTest::newRow("encoded dot-dot: the fallback")
        << QStringLiteral("https://host/a/%2E%2E") << QStringLiteral("paper.pdf");
    QTest::newRow("encoded dot: the fallback")
        << QStringLiteral("https://host/a/%2e") << QStringLiteral("paper.pdf");
    QTest::newRow("encoded NUL: the fallback")
        << QStringLiteral("https://host/a/x%00.pdf") << QStringLiteral("paper.pdf");
    QTest::newRow("non-ASCII name")
        << QStringLiteral("https://host/a/%E8%AE%BA%E6%96%87.pdf") << QStringLiteral("论文.pdf");
    QTest::newRow("255 bytes stay whole")
        << QStringLiteral("https://host/a/") + longStem.left(251) + QStringLiteral(".pdf")
        << longStem.left(251) + QStringLiteral(".pdf");
    QTest::newRow("too long: cut before the extension")
        << QStringLiteral("https://host/a/") + longStem + QStringLiteral(".pdf")
        << longStem.left(251) + QStringLiteral(".pdf");
    QTest::newRow("too long, multi-byte: cut between characters")
        << QStringLiteral("https://host/a/") + longChinese + QStringLiteral(".pdf")
        << longChinese.left(83) + QStringLiteral(".pdf");
    QTest::newRow("too long, no extension")
        << QStringLiteral("https://host/a/") + longStem << longStem.left(255);
}

void TestPdfLink::suggested()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    const QString suggested = suggestedFileName(QUrl(link, QUrl::TolerantMode));
    QCOMPARE(suggested, name);
    QVERIFY(suggested.toUtf8().size() <= maxFileNameBytes);
}

void TestPdfLink::address_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("requested"); // what goes on the request line

    const QString page = QStringLiteral("https://mirror.example:8443/10.1038/ng.3596");
    QTest::newRow("absolute") << page << QStringLiteral("https://h/p/paper.pdf#view=FitH")
                              << QStringLiteral("https://h/p/paper.pdf#view=FitH")
                              << QStringLiteral("/p/paper.pdf");
    QTest::newRow("query kept") << page << QStringLiteral("https://h/get/paper.pdf?token=a&b=2")
                                << QStringLiteral("https://h/get/paper.pdf?token=a&b=2")
                                << QStringLiteral("/get/paper.pdf?token=a&b=2");
    QTest::newRow("scheme-relative takes https")
        << page << QStringLiteral("//h:4443/p/paper.pdf")
        << QStringLiteral("https://h:4443/p/paper.pdf") << QStringLiteral("/p/paper.pdf");
    QTest::newRow("http becomes https on the same host, port and path")
        << page << QStringLiteral("http://h:8080/p/paper.pdf?x=1")
        << QStringLiteral("https://h:8080/p/paper.pdf?x=1") << QStringLiteral("/p/paper.pdf?x=1");
    QTest::newRow("HTTP in upper case too")
        << page << QStringLiteral("HTTP://h/a.pdf") << QStringLiteral("https://h/a.pdf")
        << QStringLiteral("/a.pdf");
    QTest::newRow("absolute path on the page's host")
        << page << QStringLiteral("/files/paper.pdf")
        << QStringLiteral("https://mirror.example:8443/files/paper.pdf")
        << QStringLiteral("/files/paper.pdf");
    QTest::newRow("relative path beside the page")
        << page << QStringLiteral("files/paper.pdf")
        << QStringLiteral("https://mirror.example:8443/10.1038/files/paper.pdf")
        << QStringLiteral("/10.1038/files/paper.pdf");
    QTest::newRow("// later in the path keeps the host")
        << page << QStringLiteral("https://h/a//evil.example/paper.pdf")
        << QStringLiteral("https://h/a//evil.example/paper.pdf")
        << QStringLiteral("/a//evil.example/paper.pdf");
    QTest::newRow("outer white space and line breaks dropped")
        << page << QStringLiteral(" \n https://h/pa\nper.pdf\t ")
        << QStringLiteral("https://h/paper.pdf") << QStringLiteral("/paper.pdf");
    QTest::newRow("a space inside is encoded")
        << page << QStringLiteral("https://h/my paper.pdf")
        << QStringLiteral("https://h/my%20paper.pdf") << QStringLiteral("/my%20paper.pdf");
    QTest::newRow("file: stays file:")
        << page << QStringLiteral("file:///etc/passwd") << QStringLiteral("file:///etc/passwd")
        << QStringLiteral("/etc/passwd");
}

void TestPdfLink::address()
{
    QFETCH(QString, page);
    QFETCH(QString, value);
    QFETCH(QString, address);
    QFETCH(QString, requested);
    const QUrl url = pdfAddress(QUrl(page), value);
    QCOMPARE(url.toString(QUrl::FullyEncoded), address);
    QCOMPARE(url.path(QUrl::FullyEncoded) +
                 (url.hasQuery() ? QLatin1Char('?') + url.query(QUrl::FullyEncoded) : QString()),
             requested);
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
