#include "siteurl.h"

#include <QRegularExpression>
#include <QUrl>
#include <QVector>

#include <algorithm>

namespace {
// Shown as nothing, yet part of the address: a zero-width space, a direction mark.
bool hasInvisible(const QString &value)
{
    const QVector<uint> codes = value.toUcs4();
    return std::any_of(codes.begin(), codes.end(),
                       [](uint code) { return QChar::category(code) == QChar::Other_Format; });
}

// A port outside 1-65535: 0 names no port to connect to, and Qt calls a larger
// one only a malformed address.
bool hasUnusablePort(const QString &value)
{
    static const QRegularExpression port(QStringLiteral("^https://[^/?#]*:(\\d+)(?:[/?#]|$)"));
    const QRegularExpressionMatch found = port.match(value);
    bool ok = false;
    const qlonglong number = found.captured(1).toLongLong(&ok);
    return found.hasMatch() && (!ok || number < 1 || number > 65535);
}
} // namespace

bool isValidSiteBaseUrl(const QString &value)
{
    return siteBaseUrlProblem(value).isEmpty();
}

QString siteBaseUrlProblem(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("请填写站点地址");
    for (const QChar c : value)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("地址中不能有空格或控制字符");
    if (hasInvisible(value))
        return QStringLiteral("地址中不能有看不见的字符（如零宽空格）");
    if (!value.startsWith(QLatin1String("https://")))
        return QStringLiteral("地址须以 https:// 开头（小写）");
    if (hasUnusablePort(value))
        return QStringLiteral("端口须在 1 到 65535 之间");
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("地址的写法不对");
    if (url.host().isEmpty())
        return QStringLiteral("地址中缺少主机名");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("地址中不能有用户名或密码");
    if (url.hasQuery())
        return QStringLiteral("地址中不能有查询部分（“?”及其后）");
    if (url.hasFragment())
        return QStringLiteral("地址中不能有片段（“#”及其后）");
    if (!url.path().startsWith(QLatin1Char('/')) || !url.path().endsWith(QLatin1Char('/')))
        return QStringLiteral("地址须以 / 结尾");
    return {};
}

QString completedSiteUrl(const QString &typed)
{
    QString url = typed.trimmed();
    if (url.isEmpty())
        return url;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    // "host:8443/" names a port, not a scheme.
    static const QRegularExpression hostAndPort(QStringLiteral("^[^/:]+:[0-9]+(?:/|$)"));
    if (!scheme.match(url).hasMatch() || hostAndPort.match(url).hasMatch())
        url.prepend(QLatin1String(url.startsWith(QLatin1String("//")) ? "https:" : "https://"));
    if (!url.contains(QLatin1Char('?')) && !url.contains(QLatin1Char('#')) &&
        !url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

bool isPlaceholderSite(const QString &value)
{
    QString host = QUrl(value, QUrl::TolerantMode).host();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1); // the root's dot names the same host
    return host == QLatin1String("example") || host.endsWith(QLatin1String(".example"));
}

QString siteLetter(int index)
{
    return QString(QChar(QLatin1Char('A').unicode() + index));
}

int siteIndex(const QString &letter, int count)
{
    if (letter.size() != 1)
        return -1;
    const int index = letter.at(0).toUpper().unicode() - QLatin1Char('A').unicode();
    return index >= 0 && index < count ? index : -1;
}
