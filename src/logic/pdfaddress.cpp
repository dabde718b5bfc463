#include "pdfaddress.h"

namespace {
bool isControlOrSpace(QChar c)
{
    return c.unicode() <= 0x20;
}

// A URL attribute loses its outer controls and spaces and every tab and line
// break inside, before it is parsed.
QString urlText(const QString &value)
{
    int from = 0;
    int to = value.size();
    while (from < to && isControlOrSpace(value[from]))
        ++from;
    while (to > from && isControlOrSpace(value[to - 1]))
        --to;
    QString text = value.mid(from, to - from);
    text.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    return text;
}
} // namespace

QUrl pdfAddress(const QUrl &page, const QString &value)
{
    QUrl url(urlText(value), QUrl::TolerantMode);
    // A paper is never fetched in the clear, whatever the page says.
    if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("https"));
    // Nor does a page make the program log in anywhere.
    return page.resolved(url).adjusted(QUrl::RemoveUserInfo);
}

bool isFetchablePdfAddress(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool namesPdf(const QUrl &url)
{
    return url.path().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}
