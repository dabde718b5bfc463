#include "siteurl.h"

#include <QUrl>

bool isValidSiteBaseUrl(const QString &value)
{
    return siteBaseUrlProblem(value).isEmpty();
}

QString siteBaseUrlProblem(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("请填写站点地址");
    // Looked for in the raw text, before any parsing could encode or drop such characters.
    for (const QChar c : value)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QStringLiteral("地址中不能有空格或控制字符");
    if (!value.startsWith(QLatin1String("https://")))
        return QStringLiteral("地址须以 https:// 开头（小写）");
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

bool isPlaceholderSite(const QString &value)
{
    QString host = QUrl(value, QUrl::TolerantMode).host();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1); // the root's dot names the same host
    // The dot matters: "a.example" matches, "myexample" does not.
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
