// The reading list's rules that need no network: reading DOIs out of what is
// pasted or opened, naming the papers, the mirrors' turn and the rows that
// may start.
#include "logic/listrules.h"

#include <QSet>
#include <QtTest>

using MirrorRows = QVector<int>; // each row's mirror, -1 when not waiting

// Each pair of slots feeds one free function, which bears the slot's name or, for
// readsEveryDoiOnce, is readDoiList. No state is shared, so the rows may run in any order.
class TestListRules : public QObject {
    Q_OBJECT

private slots:
    void readsEveryDoiOnce_data();
    void readsEveryDoiOnce();
    void doiFileName_data();
    void doiFileName();
    void uniqueFileName_data();
    void uniqueFileName();
    void mirrorInTurn_data();
    void mirrorInTurn();
    void rowsToStart_data();
    void rowsToStart();
};

void TestListRules::readsEveryDoiOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("dois");
    // The second link ends a sentence, and its full stop is not part of the DOI. The book adds
    // nothing, not even an empty entry.
    QTest::newRow("a reference list")
        << QStringLiteral("1. Smith J, et al. Nat Genet. 2016;48:1. doi:10.1038/ng.3596\n"
                          "2. Li W. Science 352 (2016). https://doi.org/10.1126/science.aaf2403.\n"
                          "3. A book without one. Springer, 2001.\n")
        << QStringList{"10.1038/ng.3596", "10.1126/science.aaf2403"};
    // Case is ignored when comparing but kept in the result: the first spelling, with NG, wins
    // over the later link.
    QTest::newRow("the same DOI in another case and as a link, kept once, as first written")
        << QStringLiteral("10.1038/NG.3596\nhttps://doi.org/10.1038/ng.3596\n10.1000/182\n")
        << QStringList{"10.1038/NG.3596", "10.1000/182"};
    // A closing brace or quote ends the DOI, and the one found again in the url field is the same
    // paper, not a second.
    QTest::newRow("a .bib export")
        << QStringLiteral(
               "@article{smith2016,\n  title = {A paper},\n"
               "  doi = {10.1038/ng.3596},\n  url = {https://doi.org/10.1038/ng.3596}\n}\n"
               "@book{li2001, title={No DOI}, year={2001}}\n"
               "@article{cell, DOI=\"10.1016/j.cell.2020.01.001\"}\n")
        << QStringList{"10.1038/ng.3596", "10.1016/j.cell.2020.01.001"};
    QTest::newRow("a .ris export")
        << QStringLiteral("TY  - JOUR\r\nTI  - A paper\r\nDO  - 10.1038/ng.3596\r\nER  - \r\n"
                          "TY  - JOUR\r\nDO  - 10.1126/science.aaf2403\r\nER  - \r\n")
        << QStringList{"10.1038/ng.3596", "10.1126/science.aaf2403"};
    // Commas and quotes end a DOI here, though both could in principle stand in one.
    QTest::newRow("a .csv export")
        << QStringLiteral("title,doi,year\n\"A, paper\",10.1038/ng.3596,2016\n"
                          "\"Another\",\"10.1126/science.aaf2403\",2016\n")
        << QStringList{"10.1038/ng.3596", "10.1126/science.aaf2403"};
    // None of them has four digits or more straight after "10." together with a suffix: the first
    // lacks the suffix, the others have one digit and two.
    QTest::newRow("look-alikes: a prefix alone, a version number, a date")
        << QStringLiteral("see 10.1000 and version 10.2.3/beta, 10.10.2020/x") << QStringList{};
    QTest::newRow("nothing") << QString() << QStringList{};
}

void TestListRules::readsEveryDoiOnce()
{
    QFETCH(QString, text);
    QFETCH(QStringList, dois);
    // Lists compare in order, so the DOIs must come out as they stand in the text.
    QCOMPARE(readDoiList(text), dois);
}

void TestListRules::doiFileName_data()
{
    QTest::addColumn<QString>("doi");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "10.1038/ng.3596"
                           << "10.1038_ng.3596.pdf";
    // ".pdf" is always added and never put in place of what follows the last dot, which belongs to
    // the DOI.
    QTest::newRow("a suffix that looks like an extension keeps it") << "10.1000/abc.html"
                                                                    << "10.1000_abc.html.pdf";
    // Each refused character becomes one underscore, none are merged: "44:1<1::AID" gives
    // "44_1_1__AID". Brackets and the semicolon are allowed and stay.
    QTest::newRow("what a Windows folder refuses")
        << "10.1002/(SICI)1097-4636(199901)44:1<1::AID-JBM1>3.0.CO;2-V"
        << "10.1002_(SICI)1097-4636(199901)44_1_1__AID-JBM1_3.0.CO;2-V.pdf";
    QTest::newRow("several slashes") << "10.1000/a/b/c"
                                     << "10.1000_a_b_c.pdf";
}

void TestListRules::doiFileName()
{
    QFETCH(QString, doi);
    QFETCH(QString, name);
    // Without the "::" the name would mean this slot, which hides the free function inside the
    // class. The same goes for the calls in the slots below.
    QCOMPARE(::doiFileName(doi), name);
}

void TestListRules::uniqueFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("unique");
    QTest::newRow("free") << "a.pdf" << QStringList{"b.pdf"} << "a.pdf";
    QTest::newRow("taken") << "a.pdf" << QStringList{"a.pdf"} << "a (2).pdf";
    QTest::newRow("taken twice") << "a.pdf" << QStringList{"a.pdf", "a (2).pdf"} << "a (3).pdf";
    // The lowest free number is taken, counting from 2, not one more than the highest in use.
    QTest::newRow("a gap is filled") << "a.pdf" << QStringList{"a.pdf", "a (3).pdf"} << "a (2).pdf";
    // The number goes before the last dot only; the dots within the DOI do not start an extension.
    QTest::newRow("the last dot") << "10.1038_ng.3596.pdf" << QStringList{"10.1038_ng.3596.pdf"}
                                  << "10.1038_ng.3596 (2).pdf";
    QTest::newRow("no extension") << "paper" << QStringList{"paper"} << "paper (2)";
}

void TestListRules::uniqueFileName()
{
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, unique);
    const QSet<QString> set(taken.cbegin(), taken.cend());
    // The function learns what is taken only by asking the callback, so a set can stand in for a
    // folder here.
    QCOMPARE(::uniqueFileName(name, [&](const QString &n) { return set.contains(n); }), unique);
}

void TestListRules::mirrorInTurn_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("tried");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("mirror"); // -1: none
    // The mirror is (first + tried) modulo count: 2 + 1 of 3 comes round to 0. Once tried reaches
    // count there is none left, which also covers a count of 0, where no remainder exists.
    QTest::newRow("the first") << 1 << 0 << 3 << 1;
    QTest::newRow("the next") << 1 << 1 << 3 << 2;
    QTest::newRow("round to A") << 2 << 1 << 3 << 0;
    QTest::newRow("the last") << 2 << 2 << 3 << 1;
    QTest::newRow("every one asked") << 1 << 3 << 3 << -1;
    QTest::newRow("no mirrors") << 0 << 0 << 0 << -1;
}

void TestListRules::mirrorInTurn()
{
    QFETCH(int, first);
    QFETCH(int, tried);
    QFETCH(int, count);
    QFETCH(int, mirror);
    // No index is negative, so -1 can stand for the empty optional without being mistaken for a
    // mirror.
    QCOMPARE(::mirrorInTurn(first, tried, count).value_or(-1), mirror);
}

void TestListRules::rowsToStart_data()
{
    QTest::addColumn<MirrorRows>("rows");
    QTest::addColumn<QVector<int>>("running");
    QTest::addColumn<QVector<int>>("started");
    // At most two per mirror: rows 0 and 1 fill mirror 0 and row 2 is held, rows 3 and 5 fill
    // mirror 1 and row 6 is held. Row 4 is not waiting.
    QTest::newRow("two per mirror, in order")
        << MirrorRows{0, 0, 0, 1, -1, 1, 1} << QVector<int>{0, 0, 0} << QVector<int>{0, 1, 3, 5};
    // Mirror 0 has one running and takes only row 0, mirror 1 is full and holds row 2, and mirror
    // 2 is free for row 3.
    QTest::newRow("what runs counts")
        << MirrorRows{0, 0, 1, 2} << QVector<int>{1, 2, 0} << QVector<int>{0, 3};
    // Rows 0 and 1 are held, yet the search goes on past them: a busy mirror must not block rows
    // further down that wait for another.
    QTest::newRow("a full mirror holds only its own rows")
        << MirrorRows{0, 0, 2} << QVector<int>{2, 0, 0} << QVector<int>{2};
    QTest::newRow("nothing waits") << MirrorRows{-1, -1} << QVector<int>{0, 0, 0} << QVector<int>{};
}

void TestListRules::rowsToStart()
{
    QFETCH(MirrorRows, rows);
    QFETCH(QVector<int>, running);
    QFETCH(QVector<int>, started);
    // The result names rows by their place in this list, so rows that are not waiting stay in it
    // as -1; dropping them would shift the numbers after them.
    QVector<WaitingRow> waiting;
    for (int mirror : rows)
        waiting << WaitingRow{mirror};
    QCOMPARE(::rowsToStart(waiting, running, 2), started);
}

QTEST_GUILESS_MAIN(TestListRules)
#include "tst_listrules.moc"
