/*
 * Checks the file name that suggestedFileName derives from a link, one table row per kind of link.
 * The rows fix the rule: the name is the last part of the path after percent-decoding, query and
 * fragment take no part in it, and a link whose path is missing or ends in a slash gives an empty
 * name.
 */
#include "logic/filename.h"

#include <QtTest>

// The name offered in the save dialog, from the link as the page gives it.
class TestFileName : public QObject {
    Q_OBJECT

private slots:
    void suggested_data();
    void suggested();
};

void TestFileName::suggested_data()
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
    // Each %2F decodes to a slash, so the last part turns into ../../etc/passwd. The cut at the
    // last slash has to come after decoding, or the name would carry folders into the save dialog.
    QTest::newRow("encoded slash leaves no folder part")
        << QStringLiteral("https://host/a/..%2F..%2Fetc%2Fpasswd") << QStringLiteral("passwd");
    QTest::newRow("non-ASCII name")
        << QStringLiteral("https://host/a/%E8%AE%BA%E6%96%87.pdf") << QStringLiteral("论文.pdf");
}

void TestFileName::suggested()
{
    QFETCH(QString, link);
    QFETCH(QString, name);
    // Tolerant parsing accepts the raw space in the row that keeps the element's rest; strict
    // parsing would make that URL invalid and empty.
    QCOMPARE(suggestedFileName(QUrl(link, QUrl::TolerantMode)), name);
}

QTEST_APPLESS_MAIN(TestFileName)
#include "tst_filename.moc"
