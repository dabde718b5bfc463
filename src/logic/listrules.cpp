/*
 * Turns pasted text into a list of DOIs, names files after them, and picks the next mirror to ask
 * and the rows to start. The functions keep no state between calls: which names are taken, how
 * many papers run and how many mirrors were tried come in as arguments, so the caller must have
 * them up to date.
 */
#include "listrules.h"

#include "doi.h"
#include "filename.h"

#include <QSet>

QStringList readDoiList(const QString &text)
{
    QStringList dois;
    QSet<QString> seen;
    for (const QString &doi : findDois(text)) {
        // The folded form only tells whether a DOI was met before; the list keeps the spelling
        // that came first.
        const QString key = doi.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        dois << doi;
    }
    return dois;
}

QString doiFileName(const QString &doi)
{
    // ".pdf" is added before the name is made safe, so that a DOI ending in
    // ".html" keeps its last part instead of having it replaced.
    return safeFileName(QString(doi).replace(QLatin1Char('/'), QLatin1Char('_')) +
                        QLatin1String(".pdf"));
}

QString uniqueFileName(const QString &name, const std::function<bool(const QString &)> &taken)
{
    if (!taken(name))
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 starts no extension: "a.b.pdf" gives "a.b (2).pdf", but ".pdf" gives ".pdf
    // (2)".
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
}

std::optional<int> mirrorInTurn(int first, int tried, int count)
{
    if (count <= 0 || tried >= count)
        return std::nullopt;
    // With `first` 2 and `count` 3, `tried` 0, 1, 2 gives mirrors 2, 0, 1.
    return (first + tried) % count;
}

QVector<int> rowsToStart(const QVector<WaitingRow> &rows, QVector<int> runningPerMirror,
                         int perMirror)
{
    QVector<int> started;
    for (int row = 0; row < rows.size(); ++row) {
        const int mirror = rows[row].mirror;
        if (mirror < 0 || mirror >= runningPerMirror.size() ||
            runningPerMirror[mirror] >= perMirror)
            continue;
        // Counts in this function's own copy, so that later rows see it: with `perMirror` 2 and
        // one paper running, only one of two waiting rows starts.
        ++runningPerMirror[mirror];
        started << row;
    }
    return started;
}
