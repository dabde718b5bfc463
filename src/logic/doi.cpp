#include "doi.h"

QRegExp makeDoiPattern()
{
    return QRegExp(QStringLiteral("^\\d*\\S*/\\S*$"), Qt::CaseSensitive, QRegExp::RegExp);
}

bool isWellFormedDoi(const QString &doi, const QRegExp &pattern)
{
    return pattern.indexIn(doi) == 0;
}

QUrl articlePageUrl(const QString &siteBaseUrl, const QString &doi)
{
    return QUrl(siteBaseUrl + doi, QUrl::TolerantMode);
}
