/*
 * Feeds pages to LinkScanner in pieces and checks that the address it reports does not depend on
 * where the pieces are cut. Hand-written rows give the expected address for single cases, while
 * random pages are compared with wholePageAddress and wholePageAddresses, which read the page in
 * one go. A scan is a run of feed calls closed by finish, because the end of the page can settle
 * what is still open. After a find, findNext sends the scanner on to the next element. The last
 * test covers the limit on the page's size.
 */
#include "logic/linkscanner.h"
#include "pagechunks.h"
#include "wholepageaddress.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {
// Every way of cutting the page in two, byte by byte, and a few random cuts.
QList<QList<QByteArray>> chunkings(const QByteArray &page, quint32 seed)
{
    // The two extremes come first: the page in one piece, and the page as pieces of one byte.
    QList<QList<QByteArray>> all{{page}, cutPage(page, QVector<int>(page.size(), 1).toList())};
    // Starting at 1 keeps both parts non-empty. An empty page skips this loop.
    for (int at = 1; at < page.size(); ++at)
        all << cutInTwo(page, at);
    // The seed comes from the caller, so a failing cut comes back on the next run.
    QRandomGenerator random(seed);
    for (int n = 0; n < 20; ++n) {
        QList<int> sizes;
        // The sizes run from 1 to 11 and are drawn until they cover the page. The last one may
        // overshoot: for 10 bytes, 7 and then 8 add up to 15, so cutPage must accept a last size
        // larger than what remains.
        for (int total = 0; total < page.size(); total += sizes.last())
            sizes << random.bounded(1, 12);
        all << cutPage(page, sizes);
    }
    // A page of 100 bytes gives 121 lists: 2 extremes, 99 cuts in two and 20 random ones.
    return all;
}

const QByteArray example = "<iframe src='https://host/path/paper.pdf#view=FitH' id='pdf'></iframe>";
// The fragment belongs to the address, since the value runs up to its closing quote.
const QString exampleAddress = QStringLiteral("https://host/path/paper.pdf#view=FitH");
} // namespace

class TestLinkScanner : public QObject {
    Q_OBJECT

private slots:
    void pages_data();
    void pages();
    void agreesWithWholePagePattern();
    void firstLinkIsKept();
    void laterElements_data();
    void laterElements();
    void laterElementsAgreeWithWholePage();
    void pageLimit_data();
    void pageLimit();
};

void TestLinkScanner::pages_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QString>("address");

    // Neither of these holds an iframe or the letters pdf, so a row's result depends on what
    // stands between them.
    const QByteArray before = "<html><head><title>x</title></head><body>\n<div id='v'>";
    const QByteArray after = "</div>\n<p>more text without it</p>\n</body></html>\n";
    QTest::newRow("absolute address") << before + example + after << exampleAddress;
    QTest::newRow("scheme-relative address")
        << before + "<iframe src='//host/path/paper.pdf#view=FitH' id='pdf'></iframe>" + after
        << QStringLiteral("//host/path/paper.pdf#view=FitH");
    QTest::newRow("no fragment: the value ends at its quote")
        << before + "<iframe src='https://host/p/paper.pdf' id='pdf'></iframe>" + after
        << QStringLiteral("https://host/p/paper.pdf");
    QTest::newRow("double quotes, another attribute after")
        << before + "<iframe src=\"https://h/paper.pdf\" class=\"pdf\">" + after
        << QStringLiteral("https://h/paper.pdf");
    QTest::newRow("unquoted, ends at white space")
        << before + "<iframe src=https://h/a.pdf id=pdf>" + after
        << QStringLiteral("https://h/a.pdf");
    QTest::newRow("unquoted, ends at >") << before + "<iframe id=pdf src=https://h/a.pdf>" + after
                                         << QStringLiteral("https://h/a.pdf");
    // &amp; and &#38; both become &, and &#x33; becomes 3. Decoding has to follow the search for
    // the value's end, as the address is text by then.
    QTest::newRow("query kept, references decoded")
        << before + "<iframe src='/get/paper.pdf?token=a&amp;b=2&#38;c=&#x33;' id='pdf'>" + after
        << QStringLiteral("/get/paper.pdf?token=a&b=2&c=3");
    // The letters pdf are already met in the id here, before the src begins, so meeting them must
    // not end the scan.
    QTest::newRow("the value runs past the letters")
        << before + "<iframe id='pdf' src='/x/paper.pdf?v=1'>" + after
        << QStringLiteral("/x/paper.pdf?v=1");
    QTest::newRow("> inside the quoted value")
        << before + "<iframe src='//h/a>b.pdf' id='pdf'>" + after << QStringLiteral("//h/a>b.pdf");
    QTest::newRow("attribute name in upper case")
        << before + "<iframe SRC='//h/a.pdf'>" + after << QStringLiteral("//h/a.pdf");
    QTest::newRow("the first src counts")
        << before + "<iframe src='//h/a.pdf' src='//evil/b.pdf'>" + after
        << QStringLiteral("//h/a.pdf");
    QTest::newRow("a path holding //")
        << before + "<iframe src='https://mirror/a//b/paper.pdf' id='pdf'>" + after
        << QStringLiteral("https://mirror/a//b/paper.pdf");
    // An empty expected address means that nothing is found; pages() derives the expected found()
    // from it.
    QTest::newRow("no src: no element")
        << before + "<iframe id='pdf' data-file='a.pdf'>" + after << QString();
    QTest::newRow("empty src: no element")
        << before + "<iframe src='' id='pdf'>" + after << QString();
    // The search for src stays within the iframe's own tag, so the image's address is not taken
    // for the viewer's.
    QTest::newRow("src only in a later tag: no element")
        << before + "<iframe id='pdf'></iframe><img src='//h/a.pdf'>" + after << QString();
    QTest::newRow("element is the whole page") << example << exampleAddress;
    // With no > or white space after it, the unquoted value may be cut short, so it is not
    // reported.
    QTest::newRow("the page ends inside the tag")
        << before + "<iframe src=//host/a.pdf" << QString();
    // The tag name is matched by case, unlike the attribute name: SRC is accepted in a row above.
    QTest::newRow("upper-case IFRAME")
        << before + "<IFRAME src='//host/a.pdf'>" + after << QString();
    QTest::newRow("upper-case PDF")
        << before + "<iframe src='//host/a.PDF' id='PDF'>" + after << QString();
    QTest::newRow("two elements, the first wins")
        << before + "<iframe src='//one/a.pdf#x' id='pdf'>" + after +
               "<iframe src='//two/b.pdf#x' id='pdf'>" + after
        << QStringLiteral("//one/a.pdf#x");
    // Four other words stand between the first <iframe and pdf, which puts pdf out of its reach.
    // The search must then resume inside the text already passed over, or the second <iframe would
    // be lost.
    QTest::newRow("pdf too far for the first, second found")
        << QByteArray("<iframe a b c d pdf <iframe src=//h/x.pdf y>")
        << QStringLiteral("//h/x.pdf");
    // The length is given because a plain literal would end at its first NUL.
    QTest::newRow("NUL byte before the element")
        << before + QByteArray("\0\0", 2) + example + after << exampleAddress;
    // The cuts also fall inside these characters, so bytes must be joined before they are decoded;
    // a piece decoded alone would yield replacement characters.
    QTest::newRow("multi-byte characters in the address")
        << QByteArray("<p>论文 ü</p><iframe src='//host/论文.pdf#v' id='pdf'>")
        << QStringLiteral("//host/论文.pdf#v");
    QTest::newRow("invalid UTF-8 around it")
        << QByteArray("\xff\xfe\xc3") + example + QByteArray("\xe2\x82") << exampleAddress;
    // The expected text is decoded from the same bytes, so the replacement characters must match
    // too, and bad bytes do not cost the page its address.
    QTest::newRow("invalid UTF-8 inside the element")
        << before + "<iframe src='//h\xe2\x82/x\xff.pdf#v' id='pdf'>" + after
        << QString::fromUtf8("//h\xe2\x82/x\xff.pdf#v");
    QTest::newRow("a commented element before the viewer")
        << before + "<!-- <iframe src='//old/a.pdf' id='pdf'> -->" + example + after
        << exampleAddress;
    QTest::newRow("a commented element, then none")
        << before + "<!--<iframe src='//old/a.pdf' id='pdf'>-->" + after << QString();
    // The dashes that open the comment also serve to close it, here and in the next row.
    QTest::newRow("<!--> ends at once")
        << QByteArray("<!--><iframe src='//h/a.pdf' id='pdf'>") << QStringLiteral("//h/a.pdf");
    QTest::newRow("<!---> ends at once")
        << QByteArray("<!---><iframe src='//h/a.pdf' id='pdf'>") << QStringLiteral("//h/a.pdf");
    QTest::newRow("<!----> ends at once")
        << QByteArray("<!----><iframe src='//h/a.pdf' id='pdf'>") << QStringLiteral("//h/a.pdf");
    QTest::newRow("--!> ends a comment")
        << before + "<!-- <iframe src='//old/a.pdf'> --!>" + example << exampleAddress;
    QTest::newRow("more dashes before the end")
        << before + "<!-- <iframe src='//old/a.pdf'> ---->" + example << exampleAddress;
    // The ending --!> needs two dashes of its own and cannot borrow the opening ones. The comment
    // stays open and hides the element.
    QTest::newRow("<!--!> does not end it")
        << QByteArray("<!--!><iframe src='//h/a.pdf' id='pdf'>") << QString();
    QTest::newRow("-- > does not end it")
        << before + "<!-- -- > <iframe src='//h/a.pdf' id='pdf'> -- !>" + after << QString();
    QTest::newRow("a comment the page ends inside hides the rest")
        << before + "<!-- a comment left open " + example + after << QString();
    // Comments are removed before the letters are looked for, so these do not count.
    QTest::newRow("the letters pdf only in a comment: no element")
        << QByteArray("<iframe src='//h/a' id=x><!-- pdf --></iframe>") << QString();
    // This holds even inside a quoted value: //h/a and .pdf are joined once the comment between
    // them is gone.
    QTest::newRow("a comment inside the element is taken out")
        << QByteArray("<iframe src='//h/a<!-- old -->.pdf' id='pdf'>")
        << QStringLiteral("//h/a.pdf");
    // Each start of a comment that breaks off turns back into text, and the < that breaks it off
    // must be examined afresh, since it may open the element itself.
    QTest::newRow("<!- and <! are text")
        << QByteArray("<!- <! <<!<iframe src='//h/a.pdf' id='pdf'>") << QStringLiteral("//h/a.pdf");
    QTest::newRow("no element") << before + after << QString();
    QTest::newRow("empty page") << QByteArray() << QString();
}

void TestLinkScanner::pages()
{
    QFETCH(QByteArray, page);
    QFETCH(QString, address);
    // The whole-page reading is held to the same table first, because the random tests rely on it
    // as their reference.
    QCOMPARE(wholePageAddress(page).address, address);
    const auto all = chunkings(page, quint32(page.size()));
    for (const auto &chunks : all) {
        const PageScan result = scanChunks(chunks);
        QCOMPARE(result.found, !address.isEmpty());
        QCOMPARE(result.address, address);
    }
}

void TestLinkScanner::agreesWithWholePagePattern()
{
    // Random pages built from the pieces that matter, each scanned under random cuts.
    const QList<QByteArray> pieces{
        "<iframe", "pdf", " ",     "\n",           "\t",   "x",   "//",   "1", "'",
        "<",       "p",   "df",    "\xe4\xb8\xad", "\0",   "src", "SRC",  "=", ">",
        "\"",      "/",   "&amp;", "&#x2f;",       "<!--", "-->", "--!>", "-", "!"};
    // A fixed seed makes the pages the same on each run, so a reported page can be reproduced.
    QRandomGenerator random(20261218);
    int found = 0;
    for (int n = 0; n < 3000; ++n) {
        QByteArray page;
        const int length = random.bounded(1, 40);
        for (int i = 0; i < length; ++i)
            page += pieces.at(random.bounded(pieces.size()));
        // Half of them around a real-looking element, so that addresses are found.
        if (n % 2)
            page.insert(random.bounded(page.size() + 1), "<iframe src='//h/a.pdf' ");
        const WholePageAddress expected = wholePageAddress(page);
        QList<int> sizes;
        for (int total = 0; total < page.size(); total += sizes.last())
            sizes << random.bounded(1, 8);
        const PageScan result = scanChunks(cutPage(page, sizes));
        // Comparing the element as well catches a scan that matched a different stretch of the
        // page but arrived at the same address, or at none. The page is printed in hex because it
        // can hold line breaks and non-ASCII bytes.
        if (result.element != expected.element || result.address != expected.address)
            QFAIL(qPrintable(
                QStringLiteral("page %1: got \"%2\" \"%3\", the whole page gives \"%4\" \"%5\"")
                    .arg(QString::fromLatin1(page.toHex()), result.element, result.address,
                         expected.element, expected.address)));
        found += result.found;
    }
    // The pages must reach the address often enough to mean something.
    QVERIFY2(found >= 100, qPrintable(QString::number(found)));
}

// An address once found stays until findNext is called: neither a later element nor finish()
// replaces it.
void TestLinkScanner::firstLinkIsKept()
{
    LinkScanner scanner;
    scanner.feed(example);
    // The element's reach ends with its third token, so it is known here.
    scanner.feed(" trailing ");
    // The address is available before finish(), so a caller need not wait for the rest of the
    // page.
    QVERIFY(scanner.found());
    scanner.feed("<iframe src='//other/b.pdf' id='pdf'>");
    scanner.feed("nothing here");
    scanner.finish();
    QCOMPARE(scanner.address(), exampleAddress);
}

namespace {
// Up to three elements' addresses, each found after the one before, the
// scanner asked for the next one as soon as it has one.
QStringList scanForThree(const QList<QByteArray> &chunks)
{
    LinkScanner scanner;
    QStringList found;
    // One piece can complete several elements, hence the loop. The address is read before findNext
    // moves the scanner on, and a fourth element is left unread.
    const auto collect = [&] {
        while (scanner.found() && found.size() < 3) {
            found << scanner.address();
            scanner.findNext();
        }
    };
    for (const QByteArray &chunk : chunks) {
        scanner.feed(chunk);
        collect();
    }
    scanner.finish();
    // The last element may become known only at the end of the page, so the results are collected
    // once more after finish().
    collect();
    return found;
}
} // namespace

void TestLinkScanner::laterElements_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QStringList>("addresses");

    // The letters pdf in the class are enough for the banner to match, so the first address need
    // not be the paper's. This is what makes later elements worth asking for.
    QTest::newRow("a banner, then the viewer")
        << QByteArray("<iframe src='/ad/banner.html' class='pdf-promo'></iframe>\n<p>text</p>"
                      "<iframe src='/files/paper.pdf' id='pdf'></iframe>")
        << QStringList{"/ad/banner.html", "/files/paper.pdf"};
    QTest::newRow("three, and a fourth not asked for")
        << QByteArray("<iframe src=a.pdf><iframe src=b.pdf>x<iframe src=c.pdf> <iframe src=d.pdf>")
        << QStringList{"a.pdf", "b.pdf", "c.pdf"};
    QTest::newRow("the next one right after the tag")
        << QByteArray("<iframe src='1.pdf'><iframe src='2.pdf'>") << QStringList{"1.pdf", "2.pdf"};
    // The inner src is part of the title's quoted value, and after a find the search resumes
    // behind the whole tag, so x.pdf does not turn up as a second address.
    QTest::newRow("one inside the first one's tag is not another")
        << QByteArray("<iframe title='<iframe src=x.pdf>' src='real.pdf'>")
        << QStringList{"real.pdf"};
    QTest::newRow("a commented one between is skipped")
        << QByteArray("<iframe src=a.pdf><!-- <iframe src=old.pdf> --><iframe src=b.pdf>")
        << QStringList{"a.pdf", "b.pdf"};
    // The middle one has the letters pdf but no src. It ends the series, so c.pdf is not reached.
    QTest::newRow("they stop at one without an address")
        << QByteArray("<iframe src=a.pdf><iframe id=pdf><iframe src=c.pdf>")
        << QStringList{"a.pdf"};
    QTest::newRow("only one") << example << QStringList{exampleAddress};
}

void TestLinkScanner::laterElements()
{
    QFETCH(QByteArray, page);
    QFETCH(QStringList, addresses);
    QCOMPARE(wholePageAddresses(page, 3), addresses);
    for (const auto &chunks : chunkings(page, quint32(page.size())))
        QCOMPARE(scanForThree(chunks), addresses);
}

void TestLinkScanner::laterElementsAgreeWithWholePage()
{
    // The first piece leaves its tag open, so the pieces drawn after it decide where, and whether,
    // the tag ends.
    const QList<QByteArray> pieces{"<iframe src='//h/a.pdf' ",
                                   "<iframe src=b.pdf>",
                                   "pdf",
                                   " ",
                                   "x",
                                   ">",
                                   "'",
                                   "<!--",
                                   "-->",
                                   "\xe4\xb8\xad",
                                   "<iframe",
                                   "src=",
                                   "\n"};
    QRandomGenerator random(20261219);
    int withSeveral = 0;
    for (int n = 0; n < 3000; ++n) {
        QByteArray page;
        const int length = random.bounded(1, 30);
        for (int i = 0; i < length; ++i)
            page += pieces.at(random.bounded(pieces.size()));
        QList<int> sizes;
        for (int total = 0; total < page.size(); total += sizes.last())
            sizes << random.bounded(1, 8);
        const QStringList expected = wholePageAddresses(page, 3);
        const QStringList got = scanForThree(cutPage(page, sizes));
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("page %1: got %2, the whole page gives %3")
                                 .arg(QString::fromLatin1(page.toHex()), got.join(QLatin1Char('|')),
                                      expected.join(QLatin1Char('|')))));
        // Both lists are equal by now, so this counts the pages where findNext had to deliver a
        // further address.
        withSeveral += expected.size() > 1;
    }
    // Without enough such pages the test could pass on empty or single results alone.
    QVERIFY2(withSeveral >= 100, qPrintable(QString::number(withSeveral)));
}

void TestLinkScanner::pageLimit_data()
{
    QTest::addColumn<int>("fillerBytes");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("abandoned");

    const int limit = int(LinkScanner::maxPageBytes);
    // The extra byte is the space that pageLimit() sends ahead of the element.
    const int element = int(example.size()) + 1;
    // The example is 70 bytes long, so the filler is 71 short of the limit and the element's last
    // byte is the last one allowed. The text after it lies beyond.
    QTest::newRow("element just inside the limit") << limit - element << true << false;
    // The filler alone uses up the limit, so the element comes too late and the scan is given up.
    QTest::newRow("element past the limit") << limit << false << true;
}

void TestLinkScanner::pageLimit()
{
    QFETCH(int, fillerBytes);
    QFETCH(bool, found);
    QFETCH(bool, abandoned);

    const QByteArray filler(64 * 1024, 'a');
    LinkScanner scanner;
    // The last piece is cut to fit: 100000 bytes would go out as 65536 and then 34464.
    for (int sent = 0; sent < fillerBytes; sent += filler.size())
        scanner.feed(filler.left(fillerBytes - sent));
    scanner.feed(" " + example + " and the page goes on");
    // Both rows go well past the limit here, so an element found within it must survive and must
    // not count as abandoned.
    scanner.feed(filler);
    scanner.finish();
    QCOMPARE(scanner.found(), found);
    QCOMPARE(scanner.abandoned(), abandoned);
    // An abandoned scan has to leave the address empty.
    QCOMPARE(scanner.address(), found ? exampleAddress : QString());
}

// No application object is needed, as the tests call the scanner directly and wait for no events.
QTEST_APPLESS_MAIN(TestLinkScanner)
#include "tst_linkscanner.moc"
