/*
 * Runs a real window against a local HTTP mirror, so that a test can download as a person would
 * and then look at the boxes and files that result. The constructor starts the mirror, points the
 * window at it and attaches the transfer watch before showing the window. A test then sets its
 * routes, queues an answer for the save dialog and clicks; the waits spin the event loop, which
 * the mirror, the window and the modal driver share. The free functions build bodies for the
 * mirror to serve and read or write whole files.
 */
#include "mirrorsession.h"

#include "lintavotestpeer.h"
#include "testpaper.h"
#include "windowparts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

MirrorSession::MirrorSession(Trace recording) : trace(recording == Trace::Recorded)
{
    if (!TestMirror::trustTestAuthority() || !mirror.listen())
        qFatal("the test mirror could not start");
    // The mirror has to be listening by now, as its base URL becomes the address of all three
    // sites.
    window = std::make_unique<lintavo>();
    LintavoTestPeer::setWebSite(*window, mirror.baseUrl());
    watch = std::make_unique<TransferWatch>(engineOf(*window));
    window->show();
}

void MirrorSession::download(const QString &doiText)
{
    doiEdit(*window)->setText(doiText);
    downloadButton(*window)->click();
    waitForClickEnd();
}

bool MirrorSession::waitForClickEnd(int timeoutMs)
{
    // The window is tested first because it may be destroyed while the loop spins, and its button
    // must not be looked up then.
    return QTest::qWaitFor([&] { return !window || downloadButton(*window)->isEnabled(); },
                           timeoutMs);
}

void MirrorSession::servePaper(const MirrorRoute &pdf)
{
    // The fragment belongs to the link alone: the PDF's route is set under the bare pdfPath.
    mirror.setRoute(pagePath,
                    MirrorRoute::body(articlePage(pdfUrl(pdfPath.mid(1) + "#view=FitH"))));
    mirror.setRoute(pdfPath, pdf);
}

QString MirrorSession::placeUserFile(const QString &name)
{
    const QString path = savePath(name);
    writeFile(path, userFile);
    return path;
}

void MirrorSession::downloadTo(const QString &path)
{
    // The answer is queued before the click, as the dialog may open while download() is still
    // waiting; a dialog met with no answer queued is cancelled.
    driver.answerSaveDialog(path);
    download(doi);
}

bool MirrorSession::waitForEnd(int boxes, int timeoutMs)
{
    const auto over = [&] {
        return driver.boxes().size() >= boxes && !engineOf(*window)->isBusy() &&
               !QApplication::activeModalWidget();
    };
    return QTest::qWaitFor(
        [&] {
            if (!over())
                return false;
            QCoreApplication::sendPostedEvents();
            return over();
        },
        timeoutMs);
}

bool MirrorSession::downloadToEnd(const QString &path)
{
    // The driver's list grows for the whole session, so the wait is for a total: with two boxes
    // already seen, it waits for a third.
    const int boxesBefore = driver.boxes().size();
    downloadTo(path);
    return waitForEnd(boxesBefore + 1);
}

QStringList MirrorSession::earlyFilesLeft()
{
    const QDir partial(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                       QStringLiteral("/partial"));
    // Hidden files count too, and a folder that does not exist gives an empty list.
    return partial.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList MirrorSession::filesInFolder() const
{
    return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray MirrorSession::pdfUrl(const QByteArray &path) const
{
    return mirror.baseUrl().toUtf8() + path;
}

QByteArray MirrorSession::articlePage(const QByteArray &address)
{
    return "<!DOCTYPE html>\n<html><head><title>Article</title></head>\n<body>\n"
           "<div id=\"viewer\"><iframe src='" +
           address + "' id='pdf'></iframe></div>\n<p>Cite this article</p>\n</body></html>\n";
}

MirrorRoute inChunks(const QByteArray &body, int size, int pauseMs)
{
    MirrorRoute route;
    // `size` must be above zero for the loop to advance. The last piece may be shorter: 10 bytes
    // in pieces of 4 give 4, 4 and 2.
    for (int at = 0; at < body.size(); at += size)
        route.chunks << body.mid(at, size);
    route.pauseMs = pauseMs;
    return route;
}

QByteArray pdfBody(int size)
{
    static const QByteArray head = "%PDF-1.7\n";
    static const QByteArray end = "\nstartxref\n9\n%%EOF\n";
    QByteArray body = head;
    body.reserve(size);
    // Filler stops where the 19-byte ending still fits: for a size of 100, the 9-byte header is
    // filled up to 81 bytes. A size below 28 still gives the header and ending whole, 28 bytes.
    for (int i = 0; body.size() < size - end.size(); ++i)
        body += char('0' + i % 75);
    return body + end;
}

QByteArray gzipped(const QByteArray &bytes)
{
    // qCompress gives a zlib stream after a 4-byte length; gzip wraps the same
    // deflate data in its own header and trailer.
    const QByteArray zlib = qCompress(bytes, 9);
    // Skips the length and the 2-byte zlib header, and leaves off the 4-byte checksum at the end:
    // 50 bytes give 40, from offset 6.
    const QByteArray deflate = zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // The bracket is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    QByteArray trailer;
    // Gzip wants the CRC first, then the uncompressed length, both with the low byte first: a
    // length of 300 goes out as 2c 01 00 00.
    for (const quint32 word : {crc, quint32(bytes.size())})
        for (int shift = 0; shift < 32; shift += 8)
            trailer += char((word >> shift) & 0xff);
    // The length is given because the header holds zero bytes, which would otherwise end the
    // literal early.
    return QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10) + deflate + trailer;
}

QByteArray deflated(const QByteArray &bytes)
{
    return qCompress(bytes, 9).mid(4); // the zlib stream that HTTP calls deflate
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened distinct from an empty one in a comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A short write is fatal as well, so no test goes on with a truncated file.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}
