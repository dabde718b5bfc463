#include "filename.h"

#include "bytelimit.h"

const QLatin1String fallbackFileName("paper.pdf");

namespace {
QString shortened(const QString &name)
{
    if (name.toUtf8().size() <= maxFileNameBytes)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const int room = maxFileNameBytes - extension.toUtf8().size();
    if (room <= 0)
        return fittingStart(name, maxFileNameBytes);
    return fittingStart(name.left(name.size() - extension.size()), room) + extension;
}

bool usable(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
} // namespace

QString suggestedFileName(const QUrl &pdfUrl)
{
    const QString path = pdfUrl.path(QUrl::FullyEncoded);
    const QString segment = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = shortened(QUrl::fromPercentEncoding(segment.toUtf8()));
    return usable(name) ? name : QString(fallbackFileName);
}
