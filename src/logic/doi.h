#pragma once

#include <QRegExp>
#include <QString>
#include <QUrl>

// The DOI check asks only for a "/" somewhere and no white space anywhere;
// digits at the front are optional.
QRegExp makeDoiPattern();

bool isWellFormedDoi(const QString &doi, const QRegExp &pattern);

// The DOI is appended as typed, not percent-encoded first: the mirror's
// article address is its base URL followed by the DOI. Only a "." or ".."
// segment of it ("%2E" spelt too) is sent with its dots as text ("%252E"),
// so that the address stays inside the site's folder.
QUrl articlePageUrl(const QString &siteBaseUrl, const QString &doi);

// The DOI in what a person types, pastes or hands over as an argument or a
// doi: link: white space around it trimmed; one leading "doi:" or
// "http(s)://doi.org/" or "http(s)://dx.doi.org/" (any case) dropped, then
// the white space after it; %-escapes undone, once; trailing "." "," and ";"
// dropped. What is left is checked as typed.
QString readDoi(const QString &text);
