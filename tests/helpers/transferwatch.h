#pragma once

#include "engine/downloadengine.h"
#include "engine/pagerequest.h"
#include "engine/pdftransfer.h"

#include <QObject>
#include <QPointer>

#include <functional>

// Watches the requests an engine starts from the moment it is made: the
// newest page and transfer, and the most bytes each has reported.
class TransferWatch : public QObject {
public:
    explicit TransferWatch(DownloadEngine *engine)
    {
        connect(engine, &DownloadEngine::pageStarted, this, [this](PageRequest *page) {
            m_page = page;
            m_pageBytes = 0;
            connect(page, &PageRequest::progress, this,
                    [this](qint64 received, qint64) { m_pageBytes = qMax(m_pageBytes, received); });
            if (m_onPage)
                m_onPage(page);
        });
        connect(engine, &DownloadEngine::transferStarted, this, [this](PdfTransfer *pdf) {
            m_transfer = pdf;
            m_pdfBytes = 0;
            ++m_transfers;
            connect(pdf, &PdfTransfer::progress, this, [this](qint64 received, qint64 total) {
                m_pdfBytes = qMax(m_pdfBytes, received);
                if (m_onProgress)
                    m_onProgress(received, total);
            });
        });
    }

    PageRequest *page() const { return m_page; }
    PdfTransfer *transfer() const { return m_transfer; }
    qint64 pageBytes() const { return m_pageBytes; }
    qint64 pdfBytes() const { return m_pdfBytes; }
    int transfers() const { return m_transfers; }
    // Runs for each page as it starts, and for each progress report of a transfer.
    void onPage(std::function<void(PageRequest *)> call) { m_onPage = std::move(call); }
    void onProgress(std::function<void(qint64, qint64)> call) { m_onProgress = std::move(call); }

private:
    QPointer<PageRequest> m_page;
    QPointer<PdfTransfer> m_transfer;
    qint64 m_pageBytes = 0;
    qint64 m_pdfBytes = 0;
    int m_transfers = 0;
    std::function<void(PageRequest *)> m_onPage;
    std::function<void(qint64, qint64)> m_onProgress;
};
