#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The rules of a reading list that need no network and no files.

// Every DOI in a pasted text or a file (a reference list, a .bib or .ris
// export, lines of DOIs or doi.org links), read as the field reads one, in
// order, each once: DOIs are the same whatever their letters' case.
QStringList readDoiList(const QString &text);

// The name a paper gets from its DOI alone: "10.1038/ng.3596" gives
// "10.1038_ng.3596.pdf", made safe as any offered name is. The same DOI
// always gives the same name, so a folder tells which papers it has.
QString doiFileName(const QString &doi);

// `name` or, where `taken` says it is, "stem (2).pdf", "stem (3).pdf", …:
// the first that is not.
QString uniqueFileName(const QString &name, const std::function<bool(const QString &)> &taken);

// The mirror asked after `tried` of them, starting from `first`, going round
// all `count`; none once every one was asked.
std::optional<int> mirrorInTurn(int first, int tried, int count);

// A row waiting for a mirror, or not waiting (-1).
struct WaitingRow {
    int mirror = -1;
};
// The rows to start now, in the list's order: each waiting row whose mirror
// runs fewer than `perMirror` papers, counting those started before it.
QVector<int> rowsToStart(const QVector<WaitingRow> &rows, QVector<int> runningPerMirror,
                         int perMirror);
