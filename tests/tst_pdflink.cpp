/*
 * Drives four functions on a paper's link: pdfAddress resolves what the page holds into a URL,
 * isFetchablePdfAddress says whether a URL may be requested, suggestedFileName turns it into a
 * name for the disk, and namesPdf tells a PDF's path from another. Qt Test calls each _data slot
 * first to fill a table, then the slot of the same name once per row, so the columns QFETCH names
 * must match those added, in name and type. Rows share no state and need no order.
 */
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
    void namingPdf_data();
    void namingPdf();
};

void TestPdfLink::suggested_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("name");

    // 300 one-byte letters, more than a 255-byte name holds; .pdf takes 4 of the 255, which leaves
    // 251 for the stem.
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
    // Decoded, the segment is ../../etc/passwd. Each slash turns into _, giving .._.._etc_passwd,
    // and the leading dots go, so the name cannot climb out of the chosen folder.
    QTest::newRow("encoded slashes become _")
        << QStringLiteral("https://host/a/..%2F..%2Fetc%2Fpasswd")
        << QStringLiteral("_.._etc_passwd.pdf");
    QTest::newRow("encoded dot-dot: the fallback")
        << QStringLiteral("https://host/a/%2E%2E") << QStringLiteral("paper.pdf");
    QTest::newRow("encoded dot: the fallback")
        << QStringLiteral("https://host/a/%2e") << QStringLiteral("paper.pdf");
    QTest::newRow("only dots: the fallback")
        << QStringLiteral("https://host/a/...") << QStringLiteral("paper.pdf");
    // The stem before the extension is empty, so the fallback is due; dropping the dot alone, as
    // for .bash_profile, would give pdf.pdf.
    QTest::newRow("only an extension: the fallback")
        << QStringLiteral("https://host/a/.pdf") << QStringLiteral("paper.pdf");
    QTest::newRow("encoded NUL taken out")
        << QStringLiteral("https://host/a/x%00.pdf") << QStringLiteral("x.pdf");
    QTest::newRow("non-ASCII name")
        << QStringLiteral("https://host/a/%E8%AE%BA%E6%96%87.pdf") << QStringLiteral("论文.pdf");
    QTest::newRow("no extension: .pdf added")
        << QStringLiteral("https://host/a/paper") << QStringLiteral("paper.pdf");
    // A suffix with a digit in it, as in ng.3596, is part of the DOI and stays, with .pdf put
    // after it; the suffixes replaced further down, such as exe, sh and html, are letters only.
    QTest::newRow("the DOI's last part is no extension")
        << QStringLiteral("https://host/10.1038/ng.3596") << QStringLiteral("ng.3596.pdf");
    QTest::newRow("letters and digits are no extension")
        << QStringLiteral("https://host/10.1126/science.aaz1776")
        << QStringLiteral("science.aaz1776.pdf");
    QTest::newRow(".PDF stays") << QStringLiteral("https://host/a/Paper.PDF")
                                << QStringLiteral("Paper.PDF");
    QTest::newRow(".exe replaced")
        << QStringLiteral("https://host/a/paper.exe") << QStringLiteral("paper.pdf");
    QTest::newRow(".sh replaced") << QStringLiteral("https://host/a/install.sh")
                                  << QStringLiteral("install.pdf");
    QTest::newRow(".desktop replaced")
        << QStringLiteral("https://host/a/viewer.desktop") << QStringLiteral("viewer.pdf");
    QTest::newRow("only the last extension replaced")
        << QStringLiteral("https://host/a/paper.pdf.html") << QStringLiteral("paper.pdf.pdf");
    QTest::newRow("leading dot: no hidden file")
        << QStringLiteral("https://host/a/.bash_profile") << QStringLiteral("bash_profile.pdf");
    QTest::newRow("leading dash: no option")
        << QStringLiteral("https://host/a/-rf.pdf") << QStringLiteral("rf.pdf");
    // The segment decodes to "-. -.x.pdf", so dashes, dots and spaces must be stripped together
    // until another character comes; one pass for each kind would stop too soon.
    QTest::newRow("leading dashes, dots and spaces")
        << QStringLiteral("https://host/a/-.%20-.x.pdf") << QStringLiteral("x.pdf");
    // U+202E makes what follows it read backwards, so fdp.exe would be shown as exe.pdf. With it
    // gone the name is paperfdp.exe, whose .exe is replaced.
    QTest::newRow("right-to-left override taken out")
        << QStringLiteral("https://host/a/paper%E2%80%AEfdp.exe") << QStringLiteral("paperfdp.pdf");
    QTest::newRow("other bidirectional controls and isolates taken out")
        << QStringLiteral("https://host/a/%E2%81%A6a%E2%81%A9%E2%80%8Fb%E2%80%AA%D8%9Cc.pdf")
        << QStringLiteral("abc.pdf");
    QTest::newRow("zero-width characters taken out")
        << QStringLiteral("https://host/a/%E2%80%8Bpa%E2%80%8Dp%E2%81%A0er%EF%BB%BF.pdf")
        << QStringLiteral("paper.pdf");
    // U+E0001 and U+E0065 each take a surrogate pair in a QString, so a filter that looks at one
    // QChar at a time would not recognize them.
    QTest::newRow("invisible tag characters beyond the first plane taken out")
        << QStringLiteral("https://host/a/a%F3%A0%80%81b%F3%A0%81%A5.pdf")
        << QStringLiteral("ab.pdf");
    QTest::newRow("line breaks and tabs taken out")
        << QStringLiteral("https://host/a/a%0Ab%0D%09c%E2%80%A8d.pdf")
        << QStringLiteral("abcd.pdf");
    QTest::newRow("characters Windows refuses become _")
        << QStringLiteral("https://host/a/a%3Ab%2Ac%3F%22d%3Ce%3Ef%7Cg%5Ch.pdf")
        << QStringLiteral("a_b_c__d_e_f_g_h.pdf");
    // Once .exe is off, the stem is "paper. . ", so the trimming is needed there as well as at the
    // end of the whole name.
    QTest::newRow("trailing dots and spaces dropped")
        << QStringLiteral("https://host/a/paper.%20.%20.exe") << QStringLiteral("paper.pdf");
    // Here the trailing dot and space hide the extension: they must go before it is looked for, or
    // the name would not be seen to have one.
    QTest::newRow("after the extension too")
        << QStringLiteral("https://host/a/paper.pdf.%20") << QStringLiteral("paper.pdf");
    QTest::newRow("spaces inside kept")
        << QStringLiteral("https://host/a/my%20%20paper.pdf") << QStringLiteral("my  paper.pdf");
    // Windows takes CON for a device in any folder and whatever extension follows, so .pdf alone
    // does not help and the underscore changes the name itself.
    QTest::newRow("device name") << QStringLiteral("https://host/a/CON")
                                 << QStringLiteral("_CON.pdf");
    QTest::newRow("device name, other extension, lower case")
        << QStringLiteral("https://host/a/con.txt") << QStringLiteral("_con.pdf");
    // The device is looked for before the first dot, while the extension replaced is after the
    // last: Nul.tar.gz is marked for Nul and loses only .gz.
    QTest::newRow("device name before two extensions")
        << QStringLiteral("https://host/a/Nul.tar.gz") << QStringLiteral("_Nul.tar.pdf");
    // Windows ignores the space before the dot, so this is still the device; the space itself
    // stays in the name.
    QTest::newRow("device name with a space before the dot")
        << QStringLiteral("https://host/a/aux%20.info.pdf") << QStringLiteral("_aux .info.pdf");
    QTest::newRow("serial port") << QStringLiteral("https://host/a/COM1.pdf")
                                 << QStringLiteral("_COM1.pdf");
    QTest::newRow("printer port") << QStringLiteral("https://host/a/lpt9")
                                  << QStringLiteral("_lpt9.pdf");
    QTest::newRow("superscript port")
        << QStringLiteral("https://host/a/com%C2%B9.pdf") << QStringLiteral("_com¹.pdf");
    QTest::newRow("longer than a device name")
        << QStringLiteral("https://host/a/CONSOLE.pdf") << QStringLiteral("CONSOLE.pdf");
    QTest::newRow("port number 10 is no device")
        << QStringLiteral("https://host/a/COM10.pdf") << QStringLiteral("COM10.pdf");
    QTest::newRow("255 bytes stay whole")
        << QStringLiteral("https://host/a/") + longStem.left(251) + QStringLiteral(".pdf")
        << longStem.left(251) + QStringLiteral(".pdf");
    QTest::newRow("too long: cut before the extension")
        << QStringLiteral("https://host/a/") + longStem + QStringLiteral(".pdf")
        << longStem.left(251) + QStringLiteral(".pdf");
    // At three bytes each, 251 bytes hold 83 characters, 249 bytes; the 84th would be split. With
    // .pdf the name is 253 bytes.
    QTest::newRow("too long, multi-byte: cut between characters")
        << QStringLiteral("https://host/a/") + longChinese + QStringLiteral(".pdf")
        << longChinese.left(83) + QStringLiteral(".pdf");
    QTest::newRow("too long, no extension") << QStringLiteral("https://host/a/") + longStem
                                            << longStem.left(251) + QStringLiteral(".pdf");
    QTest::newRow("too long, another extension")
        << QStringLiteral("https://host/a/") + longStem + QStringLiteral(".html")
        << longStem.left(251) + QStringLiteral(".pdf");
    // The stem is 250 letters, a space and b, 252 bytes. Cut to 251 it ends in the space, so the
    // trimming must follow the cut.
    QTest::newRow("too long: no space left where it was cut")
        << QStringLiteral("https://host/a/") + longStem.left(250) + QStringLiteral("%20b.pdf")
        << longStem.left(250) + QStringLiteral(".pdf");
}

// Checks the name, its length, and that the rules settle in one pass: safeFileName run on the
// result must change nothing, so _CON.pdf does not gain a second underscore.
void TestPdfLink::suggested()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    const QString suggested = suggestedFileName(QUrl(link, QUrl::TolerantMode));
    QCOMPARE(suggested, name);
    QVERIFY(suggested.toUtf8().size() <= maxFileNameBytes);
    // A name offered once is offered as it is.
    QCOMPARE(safeFileName(suggested), suggested);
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
    // The page's last segment, ng.3596, gives way to the link, as in a browser, and the folder
    // /10.1038/ and the port stay.
    QTest::newRow("relative path beside the page")
        << page << QStringLiteral("files/paper.pdf")
        << QStringLiteral("https://mirror.example:8443/10.1038/files/paper.pdf")
        << QStringLiteral("/10.1038/files/paper.pdf");
    QTest::newRow("// later in the path keeps the host")
        << page << QStringLiteral("https://h/a//evil.example/paper.pdf")
        << QStringLiteral("https://h/a//evil.example/paper.pdf")
        << QStringLiteral("/a//evil.example/paper.pdf");
    // The line break inside is removed, not encoded, so pa and per join up; the space inside the
    // next row's link becomes %20 instead.
    QTest::newRow("outer white space and line breaks dropped")
        << page << QStringLiteral(" \n https://h/pa\nper.pdf\t ")
        << QStringLiteral("https://h/paper.pdf") << QStringLiteral("/paper.pdf");
    QTest::newRow("a space inside is encoded")
        << page << QStringLiteral("https://h/my paper.pdf")
        << QStringLiteral("https://h/my%20paper.pdf") << QStringLiteral("/my%20paper.pdf");
    // Resolving does not judge the scheme: this one is left alone here, and isFetchablePdfAddress
    // turns it down in its local file row.
    QTest::newRow("file: stays file:")
        << page << QStringLiteral("file:///etc/passwd") << QStringLiteral("file:///etc/passwd")
        << QStringLiteral("/etc/passwd");
}

// Compares the encoded form, in which a space shows as %20, for the whole URL and for the path and
// query that a request would send. A fragment belongs to the first only.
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

// An address is fetchable only as https with a host. Plain http is refused here, though pdfAddress
// would already have raised such a link to https.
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

// The end of the path decides, in either case of letters; query and fragment do not count.
void TestPdfLink::namingPdf_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("names");

    QTest::newRow("a viewer's file")
        << QStringLiteral("https://host/files/a.pdf#view=FitH") << true;
    QTest::newRow("upper case") << QStringLiteral("https://host/A.PDF") << true;
    QTest::newRow("a query after it") << QStringLiteral("https://host/a.pdf?download=1") << true;
    QTest::newRow("an encoded name") << QStringLiteral("https://host/a%20b.pdf") << true;
    QTest::newRow("a banner") << QStringLiteral("https://host/ad/banner.html") << false;
    QTest::newRow("pdf only in the query") << QStringLiteral("https://host/get?f=a.pdf") << false;
    QTest::newRow("pdf only in the fragment") << QStringLiteral("https://host/view#a.pdf") << false;
    // The path ends in a slash, so its last segment is empty, whatever the folder is called.
    QTest::newRow("a folder named so") << QStringLiteral("https://host/a.pdf/") << false;
    QTest::newRow("pdf without the dot") << QStringLiteral("https://host/getpdf") << false;
}

void TestPdfLink::namingPdf()
{
    QFETCH(QString, link);
    QFETCH(bool, names);
    QCOMPARE(namesPdf(QUrl(link, QUrl::TolerantMode)), names);
}

// No application object is made, as nothing here needs an event loop. The class is declared in a
// .cpp, so its moc output has to be included below.
QTEST_APPLESS_MAIN(TestPdfLink)
#include "tst_pdflink.moc"
