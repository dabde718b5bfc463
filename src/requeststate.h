#pragma once

#include "logic/linkscanner.h"
#include "logic/pdfcheck.h"
#include "partfile.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QNetworkReply;

// What one page request carries: its marker and its scan. A child of its
// reply, so that a handler finds exactly the state of the reply that
// signalled, and the state goes when the reply goes.
class PageRequest : public QObject {
    Q_OBJECT

public:
    PageRequest(QNetworkReply *reply, QFile *marker);
    static PageRequest *of(const QObject *reply);

    QPointer<QFile> marker; // this request's pageFile; gone once it finished
    LinkScanner scanner;
};

// What one PDF transfer carries: the file it writes and what is known of the
// answer. A child of its reply; an uncommitted file is discarded with it.
class PdfTransfer : public QObject {
    Q_OBJECT

public:
    PdfTransfer(QNetworkReply *reply, std::unique_ptr<PartFile> file);
    ~PdfTransfer() override;
    static PdfTransfer *of(const QObject *reply);

    // False once any write fell short; nothing more is written after that.
    bool write(const QByteArray &bytes);
    void fail(const QString &reason);
    QString failure() const { return m_failure; }
    const QByteArray &head() const { return m_head; }
    const QByteArray &tail() const { return m_tail.bytes(); }
    qint64 bytesReceived() const { return m_received; }
    qint64 bytesWritten() const { return m_written; }
    // The chosen path, where the file goes; empty when no file was open.
    QString path() const { return m_path; }
    // A newer transfer writes the same path: this one ends without a word.
    void supersede();
    bool superseded() const { return m_superseded; }
    // Puts the file in place at the chosen path; false, with a reason, if not.
    bool commit();
    void discard();

private:
    std::unique_ptr<PartFile> m_file;
    QString m_path;
    QByteArray m_head;
    PdfTail m_tail;
    qint64 m_received = 0;
    qint64 m_written = 0;
    QString m_failure;
    bool m_superseded = false;
};
