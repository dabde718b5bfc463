/*
 * Sets up a mirror's routes so that each DOI has an article page and a PDF, then sorts the
 * recorded requests into pages and PDFs by whether the path starts with the files folder.
 */
#include "papershelf.h"

#include "mirrorsession.h"

namespace {
const QByteArray filesFolder = "/files/";
}

void shelvePaper(TestMirror &mirror, const QString &doi, const QByteArray &paper,
                 const QByteArray &file, qint64 bytesPerSecond)
{
    // The DOI's slashes become dashes, so 10.1038/ng.3596 gives /files/10.1038-ng.3596/paper.pdf.
    const QByteArray pdf = filesFolder + doi.toUtf8().replace('/', '-') + '/' + file;
    mirror.setRoute('/' + doi.toUtf8(), MirrorRoute::body(MirrorSession::articlePage(
                                            mirror.baseUrl().toUtf8() + pdf.mid(1))));
    MirrorRoute route = MirrorRoute::body(paper);
    route.bytesPerSecond = bytesPerSecond;
    mirror.setRoute(pdf, route);
}

void lackOtherPapers(TestMirror &mirror)
{
    mirror.setFallback(MirrorRoute::body("<html>not here</html>", 404));
}

QStringList pagesAsked(const TestMirror &mirror)
{
    QStringList dois;
    // A page asked for twice is listed twice.
    for (const QByteArray &path : mirror.requestedPaths())
        if (!path.startsWith(filesFolder))
            dois << QString::fromUtf8(path.mid(1));
    return dois;
}

int pdfsAsked(const TestMirror &mirror)
{
    int count = 0;
    // The comparison adds 1 when true, 0 otherwise.
    for (const QByteArray &path : mirror.requestedPaths())
        count += path.startsWith(filesFolder);
    return count;
}
