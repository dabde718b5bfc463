/*
 * Packs a DOI into one newline-ended UTF-8 line and unpacks it, applying the byte limit before
 * decoding and trimming.
 */
#include "handover.h"

QByteArray handOverMessage(const QString &doi)
{
    QByteArray line = doi.toUtf8();
    line.replace('\r', ' ').replace('\n', ' ');
    return line + '\n';
}

QString handedDoi(const QByteArray &line)
{
    const int end = line.indexOf('\n');
    const QByteArray first = line.left(end < 0 ? int(maxHandOverBytes) : end);
    return QString::fromUtf8(first.left(int(maxHandOverBytes))).trimmed();
}
