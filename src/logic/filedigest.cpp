/*
 * Feeds a file through an incremental MD5 hash, one reused block at a time.
 */
#include "filedigest.h"

#include <QCryptographicHash>
#include <QFile>

namespace {
constexpr qint64 blockSize = 256 * 1024;
}

QByteArray md5OfFile(const QString &path)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // Left uninitialized because only the n bytes that a read filled are hashed.
        QByteArray block(blockSize, Qt::Uninitialized);
        qint64 n;
        while ((n = file.read(block.data(), blockSize)) > 0)
            hash.addData(block.constData(), int(n));
    }
    return hash.result();
}
