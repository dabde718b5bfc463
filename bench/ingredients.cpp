/*
 * Times a plain Qt download of one PDF in several set-ups and sets each beside curl. ingredients()
 * runs the rows of variants and curl in a turning order and keeps their seconds apart;
 * bareDownload() performs one row, passing the reply's bytes to a Sink that hides which output
 * class is in use. The rows also differ in QT_NO_THREADED_GLIB, which belongs to the whole
 * process, so it is set before each manager is made and put back after the rounds. One failed
 * download replaces all the rows with a single failure.
 */
#include "ingredients.h"

#include "benchconfig.h"
#include "cases.h"
#include "engine/partfile.h"
#include "fixtures.h"
#include "report.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

#include <memory>

namespace {
enum class Output { File, SaveFile, PartFile };

struct Variant {
    const char *name;
    qint64 readBuffer; // 0: unbounded
    Output output;
    bool glibInQtThreads;
};

// Each row differs from the one before it in a single field, so the step between two neighbouring
// results is what that field costs or gains. A new row should keep to this.
const Variant variants[] = {
    {"QNetworkAccessManager → readAll → QFile, unbounded", 0, Output::File, true},
    {"the same, read buffer 1 MiB", 1024 * 1024, Output::File, true},
    {"the same, read buffer 64 KiB", 64 * 1024, Output::File, true},
    {"64 KiB, into a QSaveFile (commit syncs)", 64 * 1024, Output::SaveFile, true},
    {"64 KiB, into the program's PartFile", 64 * 1024, Output::PartFile, true},
    {"64 KiB, PartFile, Qt's event loop in Qt's threads", 64 * 1024, Output::PartFile, false},
};

// Writes through one of the three outputs; commit() is what ends the download.
class Sink {
public:
    Sink(Output output, const QString &path)
    {
        const auto mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
        if (output == Output::File) {
            m_file = std::make_unique<QFile>(path);
            m_open = m_file->open(mode | QIODevice::Truncate);
        } else if (output == Output::SaveFile) {
            m_save = std::make_unique<QSaveFile>(path);
            m_open = m_save->open(mode);
        } else {
            m_part = std::make_unique<PartFile>(path);
            m_open = m_part->open(mode);
        }
    }
    bool write(const QByteArray &bytes)
    {
        // The constructor fills just one of the three pointers, and the one that is set picks the
        // output here and in commit().
        const qint64 n = m_file   ? m_file->write(bytes)
                         : m_save ? m_save->write(bytes)
                                  : m_part->write(bytes);
        // A short write is a failure. An empty block passes, since 0 equals 0, and the write after
        // the event loop may be empty.
        return n == bytes.size();
    }
    bool commit()
    {
        if (m_file) {
            m_file->close();
            return true;
        }
        return m_save ? m_save->commit() : m_part->commit();
    }
    bool isOpen() const { return m_open; }

private:
    bool m_open = false;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<PartFile> m_part;
};

// One bare download; its seconds from the request to the committed file, or -1.
double bareDownload(const Variant &variant, const QUrl &url, const QString &path, qint64 bytes)
{
    QFile::remove(path);
    // Read when the manager makes its thread, so it holds for this download alone.
    if (variant.glibInQtThreads)
        qunsetenv("QT_NO_THREADED_GLIB");
    else
        qputenv("QT_NO_THREADED_GLIB", "1");
    QNetworkAccessManager manager;
    Sink sink(variant.output, path);
    if (!sink.isOpen())
        return -1;
    QElapsedTimer clock;
    // Started once the output is open, so opening it is not counted. The connection is, for a new
    // manager has none to reuse.
    clock.start();
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    if (variant.readBuffer > 0)
        reply->setReadBufferSize(variant.readBuffer);
    bool written = true;
    // The write stands before written in the condition, so the reply is drained even after a write
    // has failed. With a bounded buffer, an undrained reply would stop taking data and might not
    // finish.
    QObject::connect(reply, &QNetworkReply::readyRead,
                     [&] { written = sink.write(reply->readAll()) && written; });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    written = sink.write(reply->readAll()) && written;
    // A failed transfer is not committed. The clock is read after the commit, so that its cost
    // counts too.
    const bool ok = reply->error() == QNetworkReply::NoError && written && sink.commit();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    delete reply;
    const bool whole = QFile(path).size() == bytes;
    QFile::remove(path);
    return ok && whole ? seconds : -1;
}
} // namespace

namespace figures {
void ingredients(Cases &cases, const BenchConfig &config, Report &report)
{
    const int mib = config.transferMiB.last();
    const qint64 bytes = qint64(mib) * fixtures::MiB;
    const QUrl url(config.baseUrl + fixtures::pdfPath(mib));
    const QString path = config.work + QStringLiteral("/ingredient.pdf");
    const QByteArray glibSetting = qgetenv("QT_NO_THREADED_GLIB");
    constexpr int count = int(sizeof variants / sizeof variants[0]);
    QList<double> curl, seconds[count];
    bool ok = true;
    // The result is dropped: this run only goes ahead of the rounds that count.
    cases.curl(mib, 0);
    for (int run = 0; run < config.transferRuns; ++run) {
        // Each round in another order, so that a drift weighs on all alike.
        for (int i = 0; i <= count; ++i) {
            // The slot after the last row is curl. Six rows make seven slots: run 0 goes from 0 to
            // 6, run 1 from 1 to 6 and then 0.
            const int which = (i + run) % (count + 1);
            if (which == count) {
                const Sample s = cases.curl(mib, run);
                ok = ok && s.ok;
                curl << s.seconds;
                continue;
            }
            const double s = bareDownload(variants[which], url, path, bytes);
            ok = ok && s > 0;
            seconds[which] << s;
        }
    }
    // Put back before either way out, since the last bareDownload() left it as its own row needed.
    qputenv("QT_NO_THREADED_GLIB", glibSetting);
    if (!ok) {
        report.fail(QStringLiteral("ingredients"), QStringLiteral("a download failed"));
        return;
    }
    const double reference = median(curl);
    for (int i = 0; i < count; ++i) {
        // The ratio below is curl's time over this one, so above 1 is faster than curl: 0.50 s
        // against 0.40 s gives 1.25.
        const double ours = median(seconds[i]);
        report.note(QString::fromUtf8(variants[i].name) + config.label,
                    rate(double(bytes), ours) + QStringLiteral(" (%1 s)").arg(ours, 0, 'f', 3),
                    QStringLiteral("curl ") + rate(double(bytes), reference) +
                        QStringLiteral(" (%1 s)").arg(reference, 0, 'f', 3),
                    QStringLiteral("%1 × curl").arg(reference / ours, 0, 'f', 2));
    }
}
} // namespace figures
