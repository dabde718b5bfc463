#include "siteurl.h"

#include <QUrl>

bool isValidSiteBaseUrl(const QString &value)
{
    for (const QChar c : value)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    if (!value.startsWith(QLatin1String("https://")))
        return false;
    const QUrl url(value, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() &&
           !url.hasFragment() && url.path().startsWith(QLatin1Char('/')) &&
           url.path().endsWith(QLatin1Char('/'));
}
