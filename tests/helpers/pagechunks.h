#pragma once

// A page cut into chunks as the network might cut it, and what the scanner
// makes of it: shared by the scanner's test and its fuzz target.
#include "logic/linkscanner.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The page in pieces of the given sizes (a size of 0 gives an empty piece),
// the rest in one last piece.
inline QList<QByteArray> cutPage(const QByteArray &page, const QList<int> &sizes)
{
    QList<QByteArray> chunks;
    int at = 0;
    for (int size : sizes) {
        if (at >= page.size())
            break;
        chunks << page.mid(at, size);
        at += size;
    }
    if (at < page.size())
        chunks << page.mid(at);
    return chunks;
}

inline QList<QByteArray> cutInTwo(const QByteArray &page, int at)
{
    return {page.left(at), page.mid(at)};
}

struct PageScan {
    bool done;
    bool found;
    bool abandoned;
    qint64 bytesSeen;
    QString element;
    QString address;
};

// Feeds the chunks in turn, then the page's end.
inline PageScan scanChunks(const QList<QByteArray> &chunks)
{
    LinkScanner scanner;
    for (const QByteArray &chunk : chunks)
        scanner.feed(chunk);
    scanner.finish();
    return {scanner.done(),      scanner.found(),   scanner.abandoned(),
            scanner.bytesSeen(), scanner.element(), scanner.address()};
}
