#include "logic/linkscanner.h"

#include <QRandomGenerator>
#include <QRegExp>
#include <QtTest>

namespace {
// The element as the pattern finds it in the whole page at once.
QString wholePageElement(const QByteArray &page)
{
    QRegExp element(QStringLiteral("<iframe\\s*\\S*\\s*\\S*\\s*\\S*pdf"), Qt::CaseSensitive,
                    QRegExp::RegExp);
    const QString text = QString::fromUtf8(page.constData(), page.size());
    return element.indexIn(text) >= 0 ? element.cap(0) : QString();
}

QList<QByteArray> cut(const QByteArray &page, const QList<int> &sizes)
{
    QList<QByteArray> chunks;
    int at = 0;
    for (int size : sizes) {
        if (at >= page.size())
            break;
        chunks << page.mid(at, size);
        at += size;
    }
    if (at < page.size())
        chunks << page.mid(at);
    return chunks;
}

struct ScanResult {
    bool found;
    QString element;
    QString link;
};

ScanResult scan(const QList<QByteArray> &chunks)
{
    LinkScanner scanner;
    for (const QByteArray &chunk : chunks)
        scanner.feed(chunk);
    scanner.finish();
    return {scanner.found(), scanner.element(), scanner.link()};
}

// Every way of cutting the page in two, byte by byte, and a few random cuts.
QList<QList<QByteArray>> chunkings(const QByteArray &page, quint32 seed)
{
    QList<QList<QByteArray>> all{{page}, cut(page, QVector<int>(page.size(), 1).toList())};
    for (int at = 1; at < page.size(); ++at)
        all << QList<QByteArray>{page.left(at), page.mid(at)};
    QRandomGenerator random(seed);
    for (int n = 0; n < 20; ++n) {
        QList<int> sizes;
        for (int total = 0; total < page.size(); total += sizes.last())
            sizes << random.bounded(1, 12);
        all << cut(page, sizes);
    }
    return all;
}

const QByteArray example = "<iframe src='https://host/path/paper.pdf#view=FitH' id='pdf'></iframe>";
const QString exampleLink = QStringLiteral("https://host/path/paper.pdf#view=FitH' id='pdf");
} // namespace

class TestLinkScanner : public QObject {
    Q_OBJECT

private slots:
    void pages_data();
    void pages();
    void agreesWithWholePagePattern();
    void firstLinkIsKept();
    void pageLimit_data();
    void pageLimit();
};

void TestLinkScanner::pages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("link");

    const QByteArray before = "<html><head><title>x</title></head><body>\n<div id='v'>";
    const QByteArray after = "</div>\n<p>more text without it</p>\n</body></html>\n";
    QTest::newRow("absolute address") << before + example + after << exampleLink;
    QTest::newRow("scheme-relative address")
        << before + "<iframe src='//host/path/paper.pdf#view=FitH' id='pdf'></iframe>" + after
        << exampleLink;
    QTest::newRow("no fragment keeps the element's rest")
        << before + "<iframe src='https://host/p/paper.pdf' id='pdf'></iframe>" + after
        << QStringLiteral("https://host/p/paper.pdf' id='pdf");
    QTest::newRow("element is the whole page") << example << exampleLink;
    QTest::newRow("element ends the page")
        << before + "<iframe src=//host/a.pdf" << QStringLiteral("https://host/a.pdf");
    QTest::newRow("upper-case IFRAME")
        << before + "<IFRAME src='//host/a.pdf'>" + after << QString();
    QTest::newRow("upper-case PDF")
        << before + "<iframe src='//host/a.PDF' id='PDF'>" + after << QString();
    QTest::newRow("two elements, the first wins")
        << before + "<iframe src='//one/a.pdf#x' id='pdf'>" + after +
               "<iframe src='//two/b.pdf#x' id='pdf'>" + after
        << QStringLiteral("https://one/a.pdf#x' id='pdf");
    QTest::newRow("pdf too far for the first, second found")
        << QByteArray("<iframe a b c d pdf <iframe src=//h/x.pdf y")
        << QStringLiteral("https://h/x.pdf");
    QTest::newRow("NUL byte before the element")
        << before + QByteArray("\0\0", 2) + example + after << exampleLink;
    QTest::newRow("multi-byte characters in the address")
        << QByteArray("<p>论文 ü</p><iframe src='//host/论文.pdf#v' id='pdf'>")
        << QStringLiteral("https://host/论文.pdf#v' id='pdf");
    QTest::newRow("invalid UTF-8 around it")
        << QByteArray("\xff\xfe\xc3") + example + QByteArray("\xe2\x82") << exampleLink;
    const QByteArray broken = "<iframe src='//h\xe2\x82/x\xff.pdf#v' id='pdf";
    QTest::newRow("invalid UTF-8 inside the element")
        << before + broken + "'>" + after << linkFromElement(QString::fromUtf8(broken));
    QTest::newRow("no element") << before + after << QString();
    QTest::newRow("empty page") << QByteArray() << QString();
}

void TestLinkScanner::pages()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, link);
    const auto all = chunkings(page, quint32(page.size()));
    for (const auto &chunks : all) {
        const ScanResult result = scan(chunks);
        QCOMPARE(result.found, !link.isEmpty());
        QCOMPARE(result.link, link);
    }
}

void TestLinkScanner::agreesWithWholePagePattern()
{
    // Random pages built from the pieces that matter, each scanned under random cuts.
    const QList<QByteArray> pieces{"<iframe", "pdf", " ", "\n", "\t",           "x", "//", "1",
                                   "'",       "<",   "p", "df", "\xe4\xb8\xad", "\0"};
    QRandomGenerator random(20261218);
    for (int n = 0; n < 3000; ++n) {
        QByteArray page;
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i)
            page += pieces.at(random.bounded(pieces.size()));
        const QString expected = wholePageElement(page);
        QList<int> sizes;
        for (int total = 0; total < page.size(); total += sizes.last())
            sizes << random.bounded(1, 8);
        const ScanResult result = scan(cut(page, sizes));
        if (result.element != expected)
            QFAIL(
                qPrintable(QStringLiteral("page %1: got \"%2\", the pattern finds \"%3\"")
                               .arg(QString::fromLatin1(page.toHex()), result.element, expected)));
        QCOMPARE(result.link, expected.isEmpty() ? QString() : linkFromElement(expected));
    }
}

void TestLinkScanner::firstLinkIsKept()
{
    LinkScanner scanner;
    scanner.feed(example);
    // The element's reach ends with its third token, so it is known here.
    scanner.feed(" trailing ");
    QVERIFY(scanner.found());
    scanner.feed("<iframe src='//other/b.pdf' id='pdf'>");
    scanner.feed("nothing here");
    scanner.finish();
    QCOMPARE(scanner.link(), exampleLink);
}

void TestLinkScanner::pageLimit_data()
{
    QTest::addColumn<int>("fillerBytes");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("abandoned");

    const int limit = int(LinkScanner::maxPageBytes);
    const int element = int(example.size()) + 1;
    QTest::newRow("element just inside the limit") << limit - element << true << false;
    QTest::newRow("element past the limit") << limit << false << true;
}

void TestLinkScanner::pageLimit()
{
    QFETCH(int, fillerBytes);
    QFETCH(bool, found);
    QFETCH(bool, abandoned);

    const QByteArray filler(64 * 1024, 'a');
    LinkScanner scanner;
    for (int sent = 0; sent < fillerBytes; sent += filler.size())
        scanner.feed(filler.left(fillerBytes - sent));
    scanner.feed(" " + example + " and the page goes on");
    scanner.feed(filler);
    scanner.finish();
    QCOMPARE(scanner.found(), found);
    QCOMPARE(scanner.abandoned(), abandoned);
    QCOMPARE(scanner.link(), found ? exampleLink : QString());
}

QTEST_APPLESS_MAIN(TestLinkScanner)
#include "tst_linkscanner.moc"
