/*
 * Writes the files the bench serves and digests, and builds the names they are requested by. Names
 * and contents have to agree with the checks in cases.cpp: the PDF's head, its exact size, and the
 * run number in each DOI.
 */
#include "fixtures.h"

#include <QByteArray>
#include <QFile>

#include <random>

namespace {
// `bytes` in all: the head, random bytes, then the tail.
bool writeRandomBetween(const QString &path, const QByteArray &head, const QByteArray &tail,
                        qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    std::mt19937_64 random(std::random_device{}());
    QByteArray block(int(fixtures::MiB), Qt::Uninitialized);
    // A PDF of 1 MiB has 1048576 - 9 - 7 = 1048560 random bytes. If `bytes` is less than head and
    // tail together, the loop is skipped and both are still written.
    for (qint64 left = bytes - head.size() - tail.size(); left > 0; left -= block.size()) {
        auto *words = reinterpret_cast<std::uint64_t *>(block.data());
        for (int i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        const qint64 n = qMin<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
    }
    // Flushing brings out a write error, such as a full disk, while it can still be returned.
    return file.write(tail) == tail.size() && file.flush();
}
} // namespace

namespace fixtures {
// Relative, so it fits behind both the document root and the base address.
QString pdfPath(int mib)
{
    return QStringLiteral("files/paper-%1M.pdf").arg(mib);
}

QString articleDoi(const QString &page, int run)
{
    // Page "a64" in run 3 gives "10.5555/a64.r3".
    return QStringLiteral("10.5555/%1.r%2").arg(page).arg(run);
}

QString missingDoi(int run)
{
    return QStringLiteral("10.5555/missing.r%1").arg(run);
}

bool writePdf(const QString &path, qint64 bytes)
{
    // A PDF's markers at both ends, as the program checks for them.
    return writeRandomBetween(path, "%PDF-1.7\n", "\n%%EOF\n", bytes);
}

bool writeRandom(const QString &path, qint64 bytes)
{
    return writeRandomBetween(path, QByteArray(), QByteArray(), bytes);
}

bool writeArticle(const QString &path, const QString &pdfAddress, qint64 bytes)
{
    const QByteArray head = "<!DOCTYPE html>\n<html><head><title>Article</title></head>\n<body>\n";
    const QByteArray tail = "<div id=\"viewer\"><iframe src='" + pdfAddress.toUtf8() +
                            "#view=FitH' id='pdf'></iframe></div>\n</body></html>\n";
    const QByteArray line = "<p>Results are shown in the table below, with their confidence "
                            "intervals and the number of samples.</p>\n";
    QByteArray filler;
    filler.reserve(int(qMax<qint64>(bytes, 0)));
    // Stops less than one line short of `bytes`; the link in the tail comes after all the filler,
    // so a scan has to pass through it.
    while (head.size() + filler.size() + line.size() + tail.size() <= bytes)
        filler += line;
    QFile file(path);
    const QByteArray page = head + filler + tail;
    return file.open(QIODevice::WriteOnly) && file.write(page) == page.size();
}
} // namespace fixtures
