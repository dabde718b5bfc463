#pragma once

#include <QByteArray>
#include <QString>

// MD5 of a file's content, read in fixed-size blocks so that any size works
// in constant memory. A file that cannot be opened hashes as zero bytes.
QByteArray md5OfFile(const QString &path);
