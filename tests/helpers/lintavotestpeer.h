#pragma once

#include "lintavo.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QLabel;

// The tests' way into the window's members.
struct LintavoTestPeer {
    static QString &webSite(lintavo &w) { return w.webSite; }
    static QString &pdfLink(lintavo &w) { return w.pdfLink; }
    static QString doi(const lintavo &w) { return w.doi; }
    static QUrl pageUrl(const lintavo &w) { return w.pageUrl; }
    static QFile *pageFile(const lintavo &w) { return w.pageFile; }
    static QNetworkReply *reply(const lintavo &w) { return w.reply; }
    static QNetworkAccessManager *manager(const lintavo &w) { return w.manager; }
    static QLineEdit *doiEdit(const lintavo &w) { return w.doiEdit; }
    static QPushButton *downloadButton(const lintavo &w) { return w.downloadButton; }
    static QPushButton *switchSiteButton(const lintavo &w) { return w.switchSiteButton; }
    static QProgressBar *progressBar(const lintavo &w) { return w.progressBar; }
    static QLabel *contactLabel(const lintavo &w) { return w.contactLabel; }
    static bool attemptWaiting(const lintavo &w) { return w.attempt != nullptr; }
    static void setTransferTimeout(lintavo &w, int ms)
    {
        w.transferTimeoutMs = ms;
        if (w.manager)
            w.manager->setTransferTimeout(ms);
    }
};
