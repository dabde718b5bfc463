#pragma once

#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QUrl>

// The DOI check asks only for a "/" somewhere and no white space anywhere;
// digits at the front are optional.
QRegExp makeDoiPattern();

bool isWellFormedDoi(const QString &doi, const QRegExp &pattern);

// The DOI is appended as typed, not percent-encoded first: the mirror's
// article address is its base URL followed by the DOI.
QUrl articlePageUrl(const QString &siteBaseUrl, const QString &doi);

// Every DOI in a text, in the order they come, duplicates kept: "10.", a
// registrant of 4 to 9 digits (with ".digits" subdivisions), "/" and a suffix
// of printable ASCII other than the quotes, "," "{" "}" "|" "\" "^" "`".
// Before reading, full-width forms (：，（）and the full-width space) read
// as ASCII, "。" as "." and "、" as ",", and invisible characters (zero-width
// ones, direction marks and embeddings, a byte order mark, a soft hyphen) are
// dropped. A DOI goes on across a space or one line break after ".", "-",
// "_" or "/" when what follows starts with a digit or a small letter (after
// "-", "_" or "/" any letter), and is no new DOI, doi: or web address and no
// list number ("2.", "3)"). In a web address it ends before "?" or "#".
// Closing brackets it does not open and ".", ";" and ":" at its end are not
// its own. %-escapes are undone, once; white space they give is dropped.
QStringList findDois(const QString &text);

// The DOI in what a person types, pastes or hands over as an argument or a
// doi: link: the first that findDois finds. In a text with none, the text
// as typed with full-width forms and invisible characters read as above,
// white space around it trimmed, one leading "doi:" or "http(s)://doi.org/"
// or "http(s)://dx.doi.org/" (any case) dropped with the white space after
// it, %-escapes undone once and trailing "." "," and ";" dropped; so that
// it is checked, and refused, as typed.
QString readDoi(const QString &text);

// A web address, e.g. a publisher's article page with no DOI in it: no
// mirror knows a paper under that name.
bool isWebAddress(const QString &read);
