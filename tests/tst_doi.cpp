#include "logic/doi.h"

#include <QtTest>

class TestDoi : public QObject {
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void pageUrl_data();
    void pageUrl();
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
}

QTEST_APPLESS_MAIN(TestDoi)
#include "tst_doi.moc"
