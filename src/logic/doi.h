#pragma once

#include <QRegExp>
#include <QString>
#include <QUrl>

// The DOI check asks only for a "/" somewhere and no white space anywhere;
// digits at the front are optional.
QRegExp makeDoiPattern();

bool isWellFormedDoi(const QString &doi, const QRegExp &pattern);

// The DOI is appended as typed, not percent-encoded first: the mirror's
// article address is its base URL followed by the DOI.
QUrl articlePageUrl(const QString &siteBaseUrl, const QString &doi);

// The DOI in a command-line argument or a doi: link: a leading "doi:" (any
// case) or "https://doi.org/" is dropped, the rest is kept as given.
QString doiFromArgument(const QString &argument);
