#include "doi.h"

#include <QRegularExpression>
#include <QStringList>

QRegExp makeDoiPattern()
{
    return QRegExp(QStringLiteral("^\\d*\\S*/\\S*$"), Qt::CaseSensitive, QRegExp::RegExp);
}

bool isWellFormedDoi(const QString &doi, const QRegExp &pattern)
{
    return pattern.indexIn(doi) == 0;
}

namespace {
// Qt, like a browser, resolves a "." or ".." segment, "%2E" spelt too, and
// would ask for a page outside the site's folder: their dots go as text.
bool keptInFolder(QString *segment)
{
    if (*segment != QLatin1String(".") && *segment != QLatin1String(".."))
        return false;
    segment->replace(QLatin1Char('.'), QLatin1String("%252E"));
    return true;
}
} // namespace

QUrl articlePageUrl(const QString &siteBaseUrl, const QString &doi)
{
    QUrl page(siteBaseUrl + doi, QUrl::TolerantMode);
    const QString folder = QUrl(siteBaseUrl, QUrl::TolerantMode).path(QUrl::FullyEncoded);
    const QString path = page.path(QUrl::FullyEncoded);
    if (!path.startsWith(folder))
        return page;
    QStringList segments = path.mid(folder.size()).split(QLatin1Char('/'));
    bool encoded = false;
    for (QString &segment : segments)
        encoded = keptInFolder(&segment) || encoded;
    if (encoded)
        page.setPath(folder + segments.join(QLatin1Char('/')), QUrl::TolerantMode);
    return page;
}

namespace {
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Qt's own decoding reads any two characters after a "%" as hex digits:
// "%zz" would become a stray byte. Only a "%" and two hex digits is an escape.
QString withEscapesUndone(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (int at = 0; at < bytes.size(); ++at) {
        const bool escape = bytes[at] == '%' && at + 2 < bytes.size() &&
                            hexValue(bytes[at + 1]) >= 0 && hexValue(bytes[at + 2]) >= 0;
        if (escape) {
            out += char(hexValue(bytes[at + 1]) * 16 + hexValue(bytes[at + 2]));
            at += 2;
        } else {
            out += bytes[at];
        }
    }
    return QString::fromUtf8(out);
}
} // namespace

QString readDoi(const QString &text)
{
    static const QRegularExpression prefix(
        QStringLiteral("^(?:doi:|https?://(?:dx\\.)?doi\\.org/)"),
        QRegularExpression::CaseInsensitiveOption);
    QString doi = text.trimmed();
    const QRegularExpressionMatch found = prefix.match(doi);
    if (found.hasMatch())
        doi = doi.mid(found.capturedLength()).trimmed();
    doi = withEscapesUndone(doi);
    // Copied from a sentence, it brings the sentence's punctuation along.
    while (doi.endsWith(QLatin1Char('.')) || doi.endsWith(QLatin1Char(',')) ||
           doi.endsWith(QLatin1Char(';')))
        doi.chop(1);
    return doi;
}
