/*
 * Checks the trimmed address for emptiness, then for its shape, with a message for each.
 */
#include "contactemail.h"

#include <QRegularExpression>

QString contactEmailProblem(const QString &typed)
{
    const QString email = typed.trimmed();
    if (email.isEmpty())
        return QStringLiteral("请填写联系邮箱");
    // The domain b.org passes; b, b..org and .org do not.
    static const QRegularExpression address(
        QStringLiteral("^[^@\\s]+@[^@\\s.]+(?:\\.[^@\\s.]+)+$"));
    if (!address.match(email).hasMatch())
        return QStringLiteral("邮箱地址的写法不对，如 name@example.org");
    return {};
}
