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
};

void TestDoi::check_data()
{
    QTest::addColumn<QString>("doi");
    QTest::addColumn<bool>("wellFormed");

    QTest::newRow("usual DOI") << QStringLiteral("10.1038/ng.3596") << true;
    QTest::newRow("letters only") << QStringLiteral("abc/def") << true;
    QTest::newRow("leading slash") << QStringLiteral("/x") << true;
    QTest::newRow("two slashes") << QStringLiteral("a/b/c") << true;
    QTest::newRow("just a slash") << QStringLiteral("/") << true;
    QTest::newRow("full web address") << QStringLiteral("https://doi.org/10.1038/ng.3596") << true;
    QTest::newRow("query and fragment") << QStringLiteral("10.1/a?b#c") << true;
    QTest::newRow("non-ASCII") << QStringLiteral("10.1000/标题") << true;
    QTest::newRow("no slash") << QStringLiteral("ng.3596") << false;
    QTest::newRow("leading space") << QStringLiteral(" 10.1038/ng.3596") << false;
    QTest::newRow("trailing space") << QStringLiteral("10.1038/ng.3596 ") << false;
    QTest::newRow("space inside") << QStringLiteral("10.1038/ng 3596") << false;
    QTest::newRow("full-width space") << QStringLiteral("10.1038/ng\u30003596") << false;
    QTest::newRow("tab") << QStringLiteral("10.1038/\tng") << false;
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
    QTest::newRow("question mark starts the query")
        << site << QStringLiteral("10.1/a?b=c")
        << QStringLiteral("https://a.lintavo.example/10.1/a?b=c") << QStringLiteral("b=c")
        << QString();
    QTest::newRow("number sign starts the fragment")
        << site << QStringLiteral("10.1/a#b")
        << QStringLiteral("https://a.lintavo.example/10.1/a#b") << QString() << QStringLiteral("b");
    QTest::newRow("full web address stays on the mirror")
        << site << QStringLiteral("https://doi.org/10.1/x")
        << QStringLiteral("https://a.lintavo.example/https://doi.org/10.1/x") << QString()
        << QString();
    QTest::newRow("at sign stays in the path")
        << site << QStringLiteral("x@other.example/y")
        << QStringLiteral("https://a.lintavo.example/x@other.example/y") << QString() << QString();
    // Dot segments would leave the site's folder: they are asked as text.
    const QString folder = QStringLiteral("https://host.example/m/");
    QTest::newRow(".. segments stay in the site's folder")
        << folder << QStringLiteral("10.9/../../admin")
        << QStringLiteral("https://host.example/m/10.9/%252E%252E/%252E%252E/admin") << QString()
        << QString();
    QTest::newRow(".. segments spelt %2e stay in the site's folder")
        << folder << QStringLiteral("10.9/%2e%2e/.%2E/admin")
        << QStringLiteral("https://host.example/m/10.9/%252E%252E/%252E%252E/admin") << QString()
        << QString();
    QTest::newRow("a . segment and a DOI that starts with ..")
        << folder << QStringLiteral("../10.9/./x")
        << QStringLiteral("https://host.example/m/%252E%252E/10.9/%252E/x") << QString()
        << QString();
    QTest::newRow("dots inside a segment, in the query and the fragment are the DOI's own")
        << folder << QStringLiteral("10.9/a..b/.../x?up=/../#/../")
        << QStringLiteral("https://host.example/m/10.9/a..b/.../x?up=/../#/../")
        << QStringLiteral("up=/../") << QStringLiteral("/../");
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
    QCOMPARE(page.host(), QUrl(site).host());
    QCOMPARE(page.query(), query);
    QCOMPARE(page.fragment(), fragment);
    // As Qt asks for it: within the site's folder.
    QVERIFY(page.adjusted(QUrl::NormalizePathSegments).path().startsWith(QUrl(site).path()));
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
    QTest::newRow("space inside kept") << "10.1038/ng 3596"
                                       << "10.1038/ng 3596";
    QTest::newRow("only the prefix") << "doi: "
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestDoi::reading()
{
    QFETCH(QString, text);
    QFETCH(QString, doi);
    QCOMPARE(readDoi(text), doi);
}

QTEST_APPLESS_MAIN(TestDoi)
#include "tst_doi.moc"
