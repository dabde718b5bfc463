/*
 * Repairs the file name at the end of a chosen path and puts the folder part back unchanged.
 */
#include "savename.h"

namespace {
const QString pdfSuffix = QStringLiteral(".pdf");

bool endsBadly(const QString &name)
{
    return name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '));
}
} // namespace

QString completedSavePath(const QString &chosen, bool pdfFilter)
{
    const int nameStart = chosen.lastIndexOf(QLatin1Char('/')) + 1;
    QString name = chosen.mid(nameStart);
    // Remembered before the trimming, which removes the evidence: "paper." gets ".pdf" even
    // without the PDF filter, while a plain "paper" is then left alone.
    const bool cut = endsBadly(name);
    while (endsBadly(name))
        name.chop(1);
    if (name.isEmpty())
        return QString();
    if (name.endsWith(pdfSuffix, Qt::CaseInsensitive) || !(cut || pdfFilter))
        return chosen.left(nameStart) + name;
    // ".p" and ".pd" are the suffix cut short.
    for (int kept = pdfSuffix.size() - 1; kept >= 2; --kept)
        if (name.endsWith(pdfSuffix.left(kept), Qt::CaseInsensitive)) {
            // Takes the partial suffix off first, so "paper.pd" becomes "paper.pdf" and not
            // "paper.pd.pdf".
            name.chop(kept);
            break;
        }
    return chosen.left(nameStart) + name + pdfSuffix;
}
