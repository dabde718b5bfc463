#include "lintavo.h"

#include "logic/filedigest.h"

#include <QDebug>

QString lintavo::checkDowloadStatus(const QString &path)
{
    const QString digest = QString::fromLatin1(md5OfFile(path).toHex());
    qDebug() << "文件MD5: " << digest;
    return digest;
}
