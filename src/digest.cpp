/*
 * Turns a file's MD5 into hex text, which is traced and returned, compared with nothing here.
 */
#include "lintavo.h"

#include "logic/filedigest.h"
#include "trace.h"

#include <QDebug>

QString lintavo::checkDowloadStatus(const QString &path)
{
    const QString digest = QString::fromLatin1(md5OfFile(path).toHex());
    qCDebug(lintavoTrace) << "文件MD5: " << digest;
    return digest;
}
