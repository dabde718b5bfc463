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

QString doiFromArgument(const QString &argument)
{
    const QLatin1String scheme("doi:");
    const QLatin1String resolver("https://doi.org/");
    if (argument.startsWith(scheme, Qt::CaseInsensitive))
        return argument.mid(scheme.size());
    if (argument.startsWith(resolver))
        return argument.mid(resolver.size());
    return argument;
}
