#include "logic/doi.h"

#include <QtTest>

class TestDoi : public QObject {
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void pageUrl_data();
    void pageUrl();
    void reading_data();
    void reading();
    void finding_data();
    void finding();
};

void TestDoi::check_data()
{
    QTest::addColumn<QString>("doi");
    QTest::addColumn<bool>("wellFormed");

    QTest::newRow("usual DOI") << QStringLiteral("10.1038/ng.3596") << true;
    // The check asks for a slash and no white space, not for a leading "10." or for text on either
    // side of the slash, so even "/" passes.
    QTest::newRow("letters only") << QStringLiteral("abc/def") << true;
    QTest::newRow("leading slash") << QStringLiteral("/x") << true;
    QTest::newRow("two slashes") << QStringLiteral("a/b/c") << true;
    QTest::newRow("just a slash") << QStringLiteral("/") << true;
    QTest::newRow("full web address") << QStringLiteral("https://doi.org/10.1038/ng.3596") << true;
    QTest::newRow("query and fragment") << QStringLiteral("10.1/a?b#c") << true;
    QTest::newRow("non-ASCII") << QStringLiteral("10.1000/标题") << true;
    QTest::newRow("no slash") << QStringLiteral("ng.3596") << false;
    // Spaces at the ends are refused here, since removing them is the task of readDoi(), which has
    // to run first.
    QTest::newRow("leading space") << QStringLiteral(" 10.1038/ng.3596") << false;
    QTest::newRow("trailing space") << QStringLiteral("10.1038/ng.3596 ") << false;
    QTest::newRow("space inside") << QStringLiteral("10.1038/ng 3596") << false;
    // White space goes beyond ASCII: U+3000 here and U+00A0 below must be refused too.
    QTest::newRow("full-width space") << QStringLiteral("10.1038/ng\u30003596") << false;
    QTest::newRow("tab") << QStringLiteral("10.1038/\tng") << false;
    // In Perl-style patterns a closing $ also matches just before a final newline, so a pattern
    // that relied on it would let this row through.
    QTest::newRow("trailing newline") << QStringLiteral("10.1038/ng.3596\n") << false;
    QTest::newRow("no-break space") << QStringLiteral("10.1038/\u00a0ng") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDoi::check()
{
    QFETCH(QString, doi);
    QFETCH(bool, wellFormed);
    QCOMPARE(isWellFormedDoi(doi, makeDoiPattern()), wellFormed);
}

void TestDoi::pageUrl_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("doi");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("fragment");

    const QString site = QStringLiteral("https://a.lintavo.example/");
    QTest::newRow("usual DOI") << site << QStringLiteral("10.1038/ng.3596")
                               << QStringLiteral("https://a.lintavo.example/10.1038/ng.3596")
                               << QString() << QString();
    // The DOI is not escaped when it is joined on, so "10.1/a?b=c" splits into the path "/10.1/a"
    // and the query "b=c".
    QTest::newRow("question mark starts the query")
        << site << QStringLiteral("10.1/a?b=c")
        << QStringLiteral("https://a.lintavo.example/10.1/a?b=c") << QStringLiteral("b=c")
        << QString();
    QTest::newRow("number sign starts the fragment")
        << site << QStringLiteral("10.1/a#b")
        << QStringLiteral("https://a.lintavo.example/10.1/a#b") << QString() << QStringLiteral("b");
    // The DOI is appended as text. Resolving it as a link relative to the site would lead to
    // doi.org instead.
    QTest::newRow("full web address stays on the mirror")
        << site << QStringLiteral("https://doi.org/10.1/x")
        << QStringLiteral("https://a.lintavo.example/https://doi.org/10.1/x") << QString()
        << QString();
    // Before the first slash of an address, "x@" would be read as a user name and other.example as
    // the host. The slash that ends the site keeps both in the path.
    QTest::newRow("at sign stays in the path")
        << site << QStringLiteral("x@other.example/y")
        << QStringLiteral("https://a.lintavo.example/x@other.example/y") << QString() << QString();
    QTest::newRow("site with a port")
        << QStringLiteral("https://127.0.0.1:4443/") << QStringLiteral("10.1/b")
        << QStringLiteral("https://127.0.0.1:4443/10.1/b") << QString() << QString();
}

void TestDoi::pageUrl()
{
    QFETCH(QString, site);
    QFETCH(QString, doi);
    QFETCH(QString, url);
    QFETCH(QString, query);
    QFETCH(QString, fragment);

    const QUrl page = articlePageUrl(site, doi);
    QCOMPARE(page.toString(), url);
    // Whatever the DOI contains, the host must remain the site's. host() leaves out the port,
    // which the full comparison above covers.
    QCOMPARE(page.host(), QUrl(site).host());
    QCOMPARE(page.query(), query);
    QCOMPARE(page.fragment(), fragment);
}

void TestDoi::reading_data()
{
    QTest::addColumn<QString>("text"); // as typed, pasted or given as an argument
    QTest::addColumn<QString>("doi");  // what is read, to be checked by the pattern

    QTest::newRow("bare") << "10.1038/ng.3596"
                          << "10.1038/ng.3596";
    QTest::newRow("spaces around") << "  10.1038/ng.3596 \t\n"
                                   << "10.1038/ng.3596";
    QTest::newRow("full-width and no-break spaces around") << "\u300010.1038/ng.3596\u00a0"
                                                           << "10.1038/ng.3596";
    QTest::newRow("doi: link") << "doi:10.1038/ng.3596"
                               << "10.1038/ng.3596";
    QTest::newRow("DOI: upper case, a space after") << "DOI: 10.1038/ng.3596"
                                                    << "10.1038/ng.3596";
    QTest::newRow("Doi: mixed case") << "Doi:10.1038/ng.3596"
                                     << "10.1038/ng.3596";
    QTest::newRow("resolver address") << "https://doi.org/10.1038/ng.3596"
                                      << "10.1038/ng.3596";
    QTest::newRow("http resolver") << "http://doi.org/10.1/x"
                                   << "10.1/x";
    QTest::newRow("dx resolver") << "https://dx.doi.org/10.1/x"
                                 << "10.1/x";
    QTest::newRow("resolver in upper case") << "HTTPS://DX.DOI.ORG/10.1/x"
                                            << "10.1/x";
    QTest::newRow("escapes undone") << "10.1002/%28SICI%291097-4636%2819990305%2944%3A3"
                                    << "10.1002/(SICI)1097-4636(19990305)44:3";
    QTest::newRow("escapes undone once") << "10.1/a%2541"
                                         << "10.1/a%41";
    QTest::newRow("an escaped slash") << "https://doi.org/10.1038%2Fng.3596"
                                      << "10.1038/ng.3596";
    QTest::newRow("escaped UTF-8") << "10.1000/%E6%A0%87%E9%A2%98"
                                   << "10.1000/标题";
    QTest::newRow("not an escape: kept") << "10.1/100%"
                                         << "10.1/100%";
    QTest::newRow("no hex digits: no escape") << "10.1/50%zz%4g"
                                              << "10.1/50%zz%4g";
    QTest::newRow("trailing period") << "10.1038/ng.3596."
                                     << "10.1038/ng.3596";
    QTest::newRow("trailing punctuation and space") << "doi:10.1/x.,; "
                                                    << "10.1/x";
    QTest::newRow("periods inside kept") << "10.1016/j.cell.2020.01.001"
                                         << "10.1016/j.cell.2020.01.001";
    QTest::newRow("only one prefix") << "doi:doi:10.1/x"
                                     << "doi:10.1/x";
    QTest::newRow("resolver after doi: kept") << "doi:https://doi.org/10.1/x"
                                              << "https://doi.org/10.1/x";
    QTest::newRow("another host kept") << "https://example.org/10.1/x"
                                       << "https://example.org/10.1/x";
    QTest::newRow("a resolver without its slash kept") << "https://doi.org10.1/x"
                                                       << "https://doi.org10.1/x";
    QTest::newRow("prefix inside kept") << "10.1/doi:x"
                                        << "10.1/doi:x";
    QTest::newRow("a space ends a DOI") << "10.1038/ng 3596"
                                        << "10.1038/ng";
    QTest::newRow("no DOI: a space inside kept") << "10.1/ng 3596"
                                                 << "10.1/ng 3596";
    QTest::newRow("no DOI: full-width forms read") << "DOI：10.1/x。"
                                                   << "10.1/x";
    QTest::newRow("no DOI: invisible characters dropped") << "\u200e10.1/\u200bx\ufeff"
                                                          << "10.1/x";
    QTest::newRow("no DOI: a sentence as typed") << "see the paper on ng.3596"
                                                 << "see the paper on ng.3596";
    QTest::newRow("the first DOI of a sentence")
        << "see https://doi.org/10.1038/ng.3596 for the data, and 10.1126/science.aaf2403"
        << "10.1038/ng.3596";
    QTest::newRow("only the prefix") << "doi: "
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDoi::reading()
{
    QFETCH(QString, text);
    QFETCH(QString, doi);
    // QString compares null and empty as equal, so the rows that expect nothing accept either.
    QCOMPARE(readDoi(text), doi);
}

void TestDoi::finding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("dois");

    const QString ng = QStringLiteral("10.1038/ng.3596");
    const QString cell = QStringLiteral("10.1016/j.cell.2020.01.001");
    QTest::newRow("bare") << ng << QStringList{ng};
    QTest::newRow("in a sentence")
        << "see https://doi.org/10.1038/ng.3596 for details" << QStringList{ng};
    QTest::newRow("in a Chinese sentence") << "参见10.1038/ng.3596的论文" << QStringList{ng};
    QTest::newRow("a sentence's end") << "doi:10.1038/ng.3596. Then more." << QStringList{ng};
    QTest::newRow("two, a space between")
        << "10.1002/anie.201915678 10.1126/science.aaf2403"
        << QStringList{"10.1002/anie.201915678", "10.1126/science.aaf2403"};
    QTest::newRow("duplicates kept")
        << "10.1038/ng.3596\nhttps://doi.org/10.1038/ng.3596" << QStringList{ng, ng};

    // Copied from a PDF, where a line ends.
    QTest::newRow("space after a period") << "10.1016/j.cell. 2020.01.001" << QStringList{cell};
    QTest::newRow("line break after a period")
        << "10.1016/j.cell.2020.\n01.001" << QStringList{cell};
    QTest::newRow("line break, small letter")
        << "10.1021/acs.\r\njpcb.0c01234" << QStringList{"10.1021/acs.jpcb.0c01234"};
    QTest::newRow("line break after a hyphen")
        << "10.1016/S0092-\n8674(20)30001-1" << QStringList{"10.1016/S0092-8674(20)30001-1"};
    QTest::newRow("line break after the slash") << "10.1038/\n  ng.3596" << QStringList{ng};
    QTest::newRow("a capital after a period starts a sentence")
        << "10.1016/j.cell.\nCell" << QStringList{"10.1016/j.cell"};
    QTest::newRow("a blank line ends it")
        << "10.1016/j.cell.\n\n2020.01.001" << QStringList{"10.1016/j.cell"};
    QTest::newRow("a tab ends it") << "10.1016/j.cell.\t2020" << QStringList{"10.1016/j.cell"};
    QTest::newRow("the next DOI ends it")
        << "10.1038/ng.\n10.1016/j.x" << QStringList{"10.1038/ng", "10.1016/j.x"};
    QTest::newRow("a list number ends it") << "10.1038/ng.3596.\n2. Doe" << QStringList{ng};

    // Full-width forms, invisible characters, what surrounds a DOI.
    QTest::newRow("full-width colon")
        << "DOI：10.1007/s00134-020-05991-x" << QStringList{"10.1007/s00134-020-05991-x"};
    QTest::newRow("full-width digits and letters")
        << "１０．１０３８／ｎｇ．３５９６" << QStringList{ng};
    QTest::newRow("full-width parentheses") << "（10.1038/ng.3596）" << QStringList{ng};
    QTest::newRow("curly quotes") << "“10.1038/ng.3596”" << QStringList{ng};
    QTest::newRow("corner brackets") << "「10.1038/ng.3596」" << QStringList{ng};
    QTest::newRow("full stop after") << "10.1038/ng.3596。" << QStringList{ng};
    QTest::newRow("full-width comma after") << "10.1038/ng.3596，" << QStringList{ng};
    QTest::newRow("enumeration comma after") << "10.1038/ng.3596、" << QStringList{ng};
    QTest::newRow("full-width space inside")
        << "10.1016/j.cell.\u30002020.01.001" << QStringList{cell};
    QTest::newRow("zero-width space") << "10.1038/\u200bng.3596" << QStringList{ng};
    QTest::newRow("direction marks") << "\u200f10.1038/ng.3596\u200e" << QStringList{ng};
    QTest::newRow("embedding marks") << "\u202b10.1038/ng.3596\u202c" << QStringList{ng};
    QTest::newRow("byte order mark") << "\ufeff10.1038/ng.3596" << QStringList{ng};
    QTest::newRow("soft hyphen at a break")
        << "10.1016/j.cell.20\u00ad20.01.001" << QStringList{cell};
    QTest::newRow("ASCII parentheses") << "(doi:10.1002/(SICI)1097-4636(19990305)44:3)"
                                       << QStringList{"10.1002/(SICI)1097-4636(19990305)44:3"};
    QTest::newRow("angle brackets") << "<https://doi.org/10.1038/ng.3596>" << QStringList{ng};
    QTest::newRow("SICI kept whole")
        << "10.1002/(SICI)1097-4636(19990305)44:3<425::AID-JBM18>3.0.CO;2-#"
        << QStringList{"10.1002/(SICI)1097-4636(19990305)44:3<425::AID-JBM18>3.0.CO;2-#"};

    // Web addresses.
    QTest::newRow("publisher's article link")
        << "https://onlinelibrary.wiley.com/doi/full/10.1002/anie.201915678"
        << QStringList{"10.1002/anie.201915678"};
    QTest::newRow("query of a link") << "https://pubs.acs.org/doi/10.1021/jacs.0c00001?ref=pdf"
                                     << QStringList{"10.1021/jacs.0c00001"};
    QTest::newRow("fragment of a link")
        << "https://doi.org/10.1038/ng.3596#view" << QStringList{ng};
    QTest::newRow("escaped slash") << "https://doi.org/10.1038%2Fng.3596" << QStringList{ng};
    QTest::newRow("escaped space dropped") << "10.1234/a%20b" << QStringList{"10.1234/ab"};

    // Reference lists in the usual forms.
    QTest::newRow("numbered references")
        << "1. Smith J, et al. Title. Nat Genet. 2016;48:1-5. doi:10.1038/ng.3596.\n"
           "2. Doe A. Other. Cell. 2020;180:1. doi: 10.1016/j.cell.2020.01.001.\n"
        << QStringList{ng, cell};
    QTest::newRow("author-year references")
        << "Smith, J. (2016). Title. Nature Genetics, 48(7), 1–5. https://doi.org/10.1038/ng.3596\n"
           "Doe, A. (2020). Other. Cell, 180, 1. https://doi.org/10.1016/j.cell.2020.01.001\n"
        << QStringList{ng, cell};
    QTest::newRow("BibTeX")
        << "@article{smith2016,\n  doi = {10.1038/ng.3596},\n  url = \"https://doi.org/"
           "10.1016/j.cell.2020.01.001\",\n}"
        << QStringList{ng, cell};
    QTest::newRow("RIS") << "TY  - JOUR\nDO  - 10.1038/ng.3596\nER  - \nTY  - JOUR\n"
                            "DO  - 10.1016/j.cell.2020.01.001\nER  - \n"
                         << QStringList{ng, cell};
    QTest::newRow("lines of DOIs") << "10.1038/ng.3596\r\n10.1016/j.cell.2020.01.001\r\n"
                                   << QStringList{ng, cell};
    QTest::newRow("CSV") << "doi,year\n10.1038/ng.3596,2016\n" << QStringList{ng};
    QTest::newRow("subdivided registrant")
        << "10.1000.10/123456" << QStringList{"10.1000.10/123456"};

    // Look-alikes.
    QTest::newRow("a prefix alone") << "10.1000" << QStringList{};
    QTest::newRow("a prefix and slash alone") << "10.1000/." << QStringList{};
    QTest::newRow("a version number") << "Qt 5.10.1 and v1.10.1234/x" << QStringList{};
    QTest::newRow("a short registrant") << "10.1/x" << QStringList{};
    QTest::newRow("a ratio") << "10.5/20" << QStringList{};
    QTest::newRow("a long number") << "10.1234567890/x" << QStringList{};
    QTest::newRow("inside a word") << "x10.1038/ng.3596" << QStringList{};
    QTest::newRow("no DOI at all") << "请输入论文Doi号" << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestDoi::finding()
{
    QFETCH(QString, text);
    QFETCH(QStringList, dois);
    QCOMPARE(findDois(text), dois);
    QCOMPARE(readDoi(text).isEmpty(), text.isEmpty());
    if (!dois.isEmpty())
        QCOMPARE(readDoi(text), dois.first());
}

QTEST_APPLESS_MAIN(TestDoi)
#include "tst_doi.moc"
