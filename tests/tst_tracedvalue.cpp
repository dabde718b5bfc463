#include "expectedboxes.h"
#include "logic/tracedvalue.h"
#include "mirrorsession.h"
#include "testpaper.h"

#include <QtTest>

namespace {
const QString label = QStringLiteral("-----从webpage中提取的qstring：-------");

template <typename Value> QString streamed(const Value &value)
{
    // The QDebug is a temporary that ends with its statement, so the line is complete when
    // returned. Written to a string, it keeps the space after the last value.
    QString line;
    QDebug(&line) << label << value;
    return line;
}

// How the trace shows `shown`, then the note of the whole length if any.
template <typename Value> QString expected(const Value &shown, qint64 total)
{
    // A total of -1 means no note. With 1025, the shown value and its space are followed by "…（共
    // 1025 字节） ".
    const QString line = streamed(shown);
    return total < 0 ? line : line + QStringLiteral("…（共 %1 字节） ").arg(total);
}
} // namespace

class TestTracedValue : public QObject {
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void text_data();
    void text();
    void url_data();
    void url();
    void pageChunksInTheTrace();
};

void TestTracedValue::bytes_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<qint64>("total"); // -1: shown whole, no note

    const QByteArray kilobyte(1024, 'a');
    QTest::newRow("short: as the bytes themselves")
        << QByteArray("<html>") << QByteArray("<html>") << qint64(-1);
    QTest::newRow("empty") << QByteArray() << QByteArray() << qint64(-1);
    QTest::newRow("exactly 1 KiB: whole") << kilobyte << kilobyte << qint64(-1);
    QTest::newRow("a byte more: cut, the length noted")
        << kilobyte + 'b' << kilobyte << qint64(1025);
    QTest::newRow("a 31 MB page") << QByteArray(31 * 1000 * 1000, 'x') << QByteArray(1024, 'x')
                                  << qint64(31 * 1000 * 1000);
    QTest::newRow("escaped as before, cut inside a UTF-8 sequence")
        << QByteArray(1023, '"') + QByteArray("\xe4\xb8\xad\n\0", 5)
        << QByteArray(1023, '"') + "\xe4" << qint64(1028);
    // A password in the page is not copied into the desktop's log.
    QTest::newRow("a link's password masked")
        << QByteArray("<iframe src='https://u:s3cr3tPW@h/p.pdf' id='pdf'>")
        << QByteArray("<iframe src='https://u:***@h/p.pdf' id='pdf'>") << qint64(-1);
    QTest::newRow("a scheme-relative link's, with an @ in the password")
        << QByteArray("<iframe src=\"//u:pw@x@h:8443/p.pdf\">")
        << QByteArray("<iframe src=\"//u:***@h:8443/p.pdf\">") << qint64(-1);
    QTest::newRow("\"@\" and \"/\" as character references")
        << QByteArray("src=https:&#47;&#x2F;u:s3cr3tPW&#64;h/ and //v:s3cr3tPW&commat;h/")
        << QByteArray("src=https:&#47;&#x2F;u:***@h/ and //v:***@h/") << qint64(-1);
    QTest::newRow("a port and an address without a user are left as they are")
        << QByteArray("https://h:8443/a:b@c https://h/x mailto:u:pw@h")
        << QByteArray("https://h:8443/a:b@c https://h/x mailto:u:pw@h") << qint64(-1);
    QTest::newRow("cut inside a password: what came of it masked")
        << QByteArray(1000, ' ') + "https://u:s3cr3tPW-and-more-of-it@h/p.pdf"
        << QByteArray(1000, ' ') + "https://u:***" << qint64(1041);
}

void TestTracedValue::bytes()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, shown);
    QFETCH(qint64, total);
    QCOMPARE(streamed(traced(value)), expected(shown, total));
}

void TestTracedValue::text_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<qint64>("total");

    const QString chinese(341, QChar(0x4e2d)); // 1023 bytes
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("short") << QStringLiteral("<iframe src='a.pdf")
                           << QStringLiteral("<iframe src='a.pdf") << qint64(-1);
    QTest::newRow("1 KiB of UTF-8: whole")
        << chinese + QLatin1Char('a') << chinese + QLatin1Char('a') << qint64(-1);
    QTest::newRow("cut between characters")
        << chinese + QChar(0x4e2d) + QLatin1Char('a') << chinese << qint64(1027);
    QTest::newRow("a surrogate pair is not split")
        << QString(1022, QLatin1Char('a')) + pair << QString(1022, QLatin1Char('a'))
        << qint64(1026);
    QTest::newRow("a long element") << QString(1024 * 1024, QLatin1Char('x'))
                                    << QString(1024, QLatin1Char('x')) << qint64(1024 * 1024);
    QTest::newRow("a link's password masked")
        << QStringLiteral("https://u:s3cr3tPW@h/p.pdf#view=FitH")
        << QStringLiteral("https://u:***@h/p.pdf#view=FitH") << qint64(-1);
    QTest::newRow("a settings value, the user name alone kept")
        << QStringLiteral("https://ü:s3cr3tPW@c.org/") << QStringLiteral("https://ü:***@c.org/")
        << qint64(-1);
}

void TestTracedValue::text()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(qint64, total);
    QCOMPARE(streamed(traced(value)), expected(shown, total));
}

void TestTracedValue::url_data()
{
    QTest::addColumn<QUrl>("value");
    QTest::addColumn<QString>("line"); // what follows the label

    QTest::newRow("short: as the URL itself")
        << QUrl(QStringLiteral("https://h/files/paper.pdf#view=FitH"))
        << QStringLiteral("QUrl(\"https://h/files/paper.pdf#view=FitH\") ");
    const QString longPath = QStringLiteral("https://h/") + QString(4000, QLatin1Char('a'));
    QTest::newRow("a mirror's endless link: cut, the length noted")
        << QUrl(longPath)
        << QStringLiteral("QUrl(\"%1\") …（共 4010 字节） ").arg(longPath.left(1024));
    QTest::newRow("a password masked, not left out")
        << QUrl(QStringLiteral("https://u:s3cr3tPW@h/files/paper.pdf"))
        << QStringLiteral("QUrl(\"https://u:***@h/files/paper.pdf\") ");
    QTest::newRow("a user name alone, as it is")
        << QUrl(QStringLiteral("https://u@h/files/paper.pdf"))
        << QStringLiteral("QUrl(\"https://u@h/files/paper.pdf\") ");
    const QString longUser = QStringLiteral("https://u:") + QString(2000, QLatin1Char('p'));
    QTest::newRow("an endless password, cut and masked")
        << QUrl(longUser + QStringLiteral("@h/"))
        << QStringLiteral("QUrl(\"https://u:***\") …（共 2013 字节） ");
}

void TestTracedValue::url()
{
    QFETCH(QUrl, value);
    QFETCH(QString, line);
    // The label is streamed as a QString, so it comes out in quotes with a space after it; these
    // are skipped to leave the value's own output.
    const QString quotedLabel = QLatin1Char('"') + label + QStringLiteral("\" ");
    QCOMPARE(streamed(traced(value)).mid(quotedLabel.size()), line);
}

void TestTracedValue::pageChunksInTheTrace()
{
    // A page of a few hundred kilobytes, its link at the end: each chunk's
    // line holds at most its first kilobyte, and says how long it was.
    MirrorSession s;
    const QByteArray filler(400 * 1024, ' ');
    const QByteArray page = filler + "<iframe src='" + s.pdfUrl(pdfPath.mid(1)) + "' id='pdf'>";
    s.mirror.setRoute(pagePath, inChunks(page, 100 * 1024));
    s.mirror.setRoute(pdfPath, MirrorRoute::body(paper));
    QVERIFY(s.downloadToEnd(s.placeUserFile()));
    QCOMPARE(s.driver.boxes(), QList<SeenModal>{savedBox()});
    const QStringList lines = s.trace.startingWith(label);
    QVERIFY(lines.size() >= 4);
    // Matches the closing quote and the note at the very end: unlike the string streamed() builds,
    // a trace line is expected without the trailing space.
    const QRegularExpression note(QStringLiteral("\" …（共 (\\d+) 字节）$"));
    qint64 total = 0;
    for (const QString &line : lines) {
        // The 1100 leaves room for the kilobyte shown, the quotes and the note, but not for a
        // chunk printed whole.
        QVERIFY2(line.size() <= label.size() + 1100, qPrintable(line.right(40)));
        const QRegularExpressionMatch cut = note.match(line);
        // Not cut: the bytes between the quotes, nothing in them escaped.
        total += cut.hasMatch() ? cut.captured(1).toLongLong() : line.size() - label.size() - 3;
    }
    // The lengths must pass the 409600 spaces, so some of the iframe element was traced, and may
    // not exceed the page, so no byte was counted twice.
    QVERIFY2(total > filler.size() && total <= page.size(), qPrintable(QString::number(total)));
}

QTEST_MAIN(TestTracedValue)
#include "tst_tracedvalue.moc"
