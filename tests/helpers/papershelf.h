#pragma once

#include "testmirror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A mirror that has papers by their DOIs, as a reading list asks for them:
// each DOI's article page links to a PDF of its own.

// The paper under `doi` on `mirror`, its link's path ending in `file`, the
// PDF sent at `bytesPerSecond` per connection (0: at once).
void shelvePaper(TestMirror &mirror, const QString &doi, const QByteArray &paper,
                 const QByteArray &file = "paper.pdf", qint64 bytesPerSecond = 0);
// No page for any DOI not shelved: a 404.
void lackOtherPapers(TestMirror &mirror);
// The DOIs whose pages were asked, in order.
QStringList pagesAsked(const TestMirror &mirror);
int pdfsAsked(const TestMirror &mirror);
