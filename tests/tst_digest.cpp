/*
 * Checks the MD5 digest that a lintavo object computes for a file, and the debug line it prints
 * with it. Contents go through writeFile() to a temporary file, and digestOf() asks a new object
 * for the digest through Qt's meta-object system. Results are compared with known digests or with
 * QCryptographicHash, and the last test makes sure that the debug line can be switched off by its
 * logging category.
 */
#include "lintavo.h"
#include "tracecapture.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

// The digest slot, called by name as an outside caller would.
class TestDigest : public QObject {
    Q_OBJECT

private slots:
    void rfc1321_data();
    void rfc1321();
    void missingFileIsEmptyFile();
    void manyBlocks();
    void traceHasItsOwnCategory();

private:
    QString digestOf(const QString &path);
    QString writeFile(const QByteArray &content);

    QTemporaryDir m_dir;
    int m_files = 0;
};

// The slot is looked up by its name as a string, so that spelling and the QString signature must
// match the class exactly. A mismatch shows only at run time, as "not callable" in the comparison.
// The direct connection makes the return value available at once.
QString TestDigest::digestOf(const QString &path)
{
    lintavo window;
    QString digest;
    const bool called =
        QMetaObject::invokeMethod(&window, "checkDowloadStatus", Qt::DirectConnection,
                                  Q_RETURN_ARG(QString, digest), Q_ARG(QString, path));
    return called ? digest : QStringLiteral("not callable");
}

// Numbers the files 1, 2, 3 and so on, so no call overwrites an earlier file. The file is closed
// on return, so its content is on disk before the digest is taken.
QString TestDigest::writeFile(const QByteArray &content)
{
    const QString path = m_dir.filePath(QString::number(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the test file");
    return path;
}

void TestDigest::rfc1321_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("md5");

    QTest::newRow("empty") << QByteArray() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    QTest::newRow("a") << QByteArray("a") << QStringLiteral("0cc175b9c0f1b6a831c399e269772661");
    QTest::newRow("abc") << QByteArray("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QTest::newRow("message digest")
        << QByteArray("message digest") << QStringLiteral("f96b697d7cb7938d525a2f31aaf161d0");
    QTest::newRow("alphabet") << QByteArray("abcdefghijklmnopqrstuvwxyz")
                              << QStringLiteral("c3fcd3d76192e4007dfb496cca67e13b");
    // These 62 bytes leave no room in a 64-byte block for MD5's padding and length, so a second
    // block is needed. The 80 digits below fill one block and run into the next.
    QTest::newRow("alphanumeric")
        << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789")
        << QStringLiteral("d174ab98d277d9f5a5611c2c9f419d9f");
    QTest::newRow("digits") << QByteArray("1234567890123456789012345678901234567890"
                                          "1234567890123456789012345678901234567890")
                            << QStringLiteral("57edf4a22be3c955ac49da2e2107b67a");
    // Reading the file in text mode could drop the carriage return and change the digest.
    QTest::newRow("line ends kept as they are")
        << QByteArray("a\r\nb\n") << QStringLiteral("d644a230f3ef20b00879aaceb61790af");
}

void TestDigest::rfc1321()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, md5);
    TraceCapture trace;
    QCOMPARE(digestOf(writeFile(content)), md5);
    // value(0) gives an empty string when nothing was recorded, so a missing line fails the
    // comparison instead of reading out of range.
    QCOMPARE(trace.lines().value(0), QStringLiteral("文件MD5:  \"%1\"").arg(md5));
}

void TestDigest::missingFileIsEmptyFile()
{
    QCOMPARE(digestOf(m_dir.filePath(QStringLiteral("does-not-exist"))),
             digestOf(writeFile(QByteArray())));
}

void TestDigest::manyBlocks()
{
    // Several read blocks and a ragged end give the digest of the whole.
    QByteArray content;
    // Counting upwards keeps the content from repeating, so a block that is skipped, read twice or
    // swapped changes the digest.
    for (int i = 0; content.size() < 3 * 1024 * 1024 + 4321; ++i)
        content += QByteArray::number(i) + ',';
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    QCOMPARE(digestOf(writeFile(content)), expected);
}

namespace {
// Lives outside the class because a Qt message handler is a plain function and cannot carry an
// object.
QStringList seenMessages;
void recordAll(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    seenMessages << QString::fromLatin1(context.category) + QLatin1Char(':') + message;
}
} // namespace

void TestDigest::traceHasItsOwnCategory()
{
    // The rule a user sets to silence Lintavo leaves other debug output alone.
    // (That the trace is on by default shows in every test that records it.)
    const QString path = writeFile("abc");
    seenMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordAll);
    QLoggingCategory::setFilterRules(QStringLiteral("lintavo.debug=false\ndefault.debug=true"));
    QCOMPARE(digestOf(path), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // Shows that the handler was recording and other categories still pass; without it an empty
    // list would prove nothing.
    qDebug("other");
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    QCOMPARE(seenMessages, QStringList{QStringLiteral("default:other")});
}

QTEST_MAIN(TestDigest)
#include "tst_digest.moc"
