#pragma once

#include <QString>

// The path a paper is saved at, from what the save dialog handed back. A name
// that ends in a dot or a space was cut short or mistyped (Windows would drop
// them and save under another name than the one told); without ".pdf" while
// PDF files were asked for, it lost its suffix, or part of it. Either is
// completed with ".pdf". Empty when no name is left to save under: the path
// is refused.
QString completedSavePath(const QString &chosen, bool pdfFilter);
