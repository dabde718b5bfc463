#pragma once

#include <QString>
#include <QUrl>

// The PDF's address from the element's address value, as a browser reads it
// on the article page at `page`: relative values are resolved against the
// page, "//host/…" takes the page's scheme, and "http://" becomes "https://"
// on the same host, port and path. A user name and password in it are left
// out. The fragment stays; it is never sent.
QUrl pdfAddress(const QUrl &page, const QString &value);

// A paper is only ever asked of a host over https: never a local file, a
// data: address or an address without a host.
bool isFetchablePdfAddress(const QUrl &url);

// The address names a PDF: its path's last segment ends in ".pdf", in any
// case. A viewer's element is then told from a banner's before either is asked.
bool namesPdf(const QUrl &url);
