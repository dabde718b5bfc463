#pragma once

#include <QString>

// A mirror's base URL: "https://", a host (a port may follow), a path that
// ends with "/", and nothing else; the DOI is appended to it as typed.
bool isValidSiteBaseUrl(const QString &value);

// Why a value is no such base URL, in plain Chinese to show beside it;
// empty when it is one.
QString siteBaseUrlProblem(const QString &value);

// A site still on a reserved example host (".example", as the build's
// defaults are): no request to it can succeed.
bool isPlaceholderSite(const QString &value);

// The mirror sites a user has: A, B and C.
constexpr int siteCount = 3;

// The letter a person knows a site by: "A" for the first, "B", "C".
QString siteLetter(int index);
// The other way round, in either case: -1 for anything but the letter of
// one of `siteCount` sites.
int siteIndex(const QString &letter, int count = siteCount);
