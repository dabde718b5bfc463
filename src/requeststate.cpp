/*
 * Keeps the state of a request or transfer as a direct child of its network reply, where of()
 * looks it up. A transfer's bytes pass through write() into its file, until commit() or discard()
 * lets the file go. The first failure recorded sticks, and it stops later writes and the commit.
 */
#include "requeststate.h"

#include "logic/pdfcheck.h"

#include <QNetworkReply>

PageRequest::PageRequest(QNetworkReply *reply, QFile *marker) : QObject(reply), marker(marker) {}

PageRequest *PageRequest::of(const QObject *reply)
{
    return reply ? reply->findChild<PageRequest *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

PdfTransfer::PdfTransfer(QNetworkReply *reply, std::unique_ptr<PartFile> file)
    : QObject(reply), m_file(std::move(file)), m_path(m_file ? m_file->fileName() : QString())
{
    if (!m_file)
        fail(QStringLiteral("no file is open for the transfer"));
}

PdfTransfer::~PdfTransfer()
{
    // Does nothing after commit(), which has already released the file.
    discard();
}

PdfTransfer *PdfTransfer::of(const QObject *reply)
{
    return reply ? reply->findChild<PdfTransfer *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool PdfTransfer::write(const QByteArray &bytes)
{
    // Counted before the failure check, so bytes arriving after a failure still show in
    // bytesReceived().
    m_received += bytes.size();
    if (!m_failure.isEmpty())
        return false;
    if (m_head.size() < pdfHeadSize)
        m_head += bytes.left(pdfHeadSize - m_head.size());
    m_tail.append(bytes);
    const qint64 written = m_file->write(bytes);
    // A write that fails outright returns -1, which must not lower the count.
    m_written += qMax<qint64>(written, 0);
    if (written != bytes.size()) {
        fail(QStringLiteral("write error: ") + m_file->errorString());
        return false;
    }
    return true;
}

void PdfTransfer::supersede()
{
    m_superseded = true;
    fail(QStringLiteral("a newer download writes the same file"));
}

void PdfTransfer::fail(const QString &reason)
{
    if (m_failure.isEmpty())
        m_failure = reason;
}

bool PdfTransfer::commit()
{
    if (!m_failure.isEmpty())
        return false;
    if (!m_file->commit()) {
        // The error text is read before reset() destroys the file that holds it.
        fail(QStringLiteral("could not save the file: ") + m_file->errorString());
        m_file.reset();
        return false;
    }
    m_file.reset();
    return true;
}

void PdfTransfer::discard()
{
    if (!m_file)
        return;
    m_file->cancelWriting();
    m_file.reset();
}
