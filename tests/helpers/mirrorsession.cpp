#include "mirrorsession.h"

#include "lintavotestpeer.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

MirrorSession::MirrorSession()
{
    if (!TestMirror::trustTestAuthority() || !mirror.listen())
        qFatal("the test mirror could not start");
    window = std::make_unique<lintavo>();
    LintavoTestPeer::webSite(*window) = mirror.baseUrl();
    window->show();
}

void MirrorSession::download(const QString &doi)
{
    LintavoTestPeer::doiEdit(*window)->setText(doi);
    LintavoTestPeer::downloadButton(*window)->click();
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
    for (int at = 0; at < body.size(); at += size)
        route.chunks << body.mid(at, size);
    route.pauseMs = pauseMs;
    return route;
}

QByteArray pdfBody(int size)
{
    QByteArray body = "%PDF-1.7\n";
    body.reserve(size);
    for (int i = 0; body.size() < size; ++i)
        body += char('0' + i % 75);
    body.truncate(size);
    return body;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}
