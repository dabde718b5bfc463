#pragma once

#include <QString>

// A mirror's base URL: "https://", a host (a port from 1 to 65535 may
// follow), a path that ends with "/", and nothing else: no space, control or
// invisible character. The DOI is appended to it as typed. The settings
// file's values and the set-up dialog's are checked by this one rule.
bool isValidSiteBaseUrl(const QString &value);

// Why a value is no such base URL, in plain Chinese to show beside it;
// empty when it is one.
QString siteBaseUrlProblem(const QString &value);

// The address as it will be saved from what a person typed or pasted: white
// space around it dropped, "https://" put before it when it names no scheme,
// and "/" after it when its path does not end with one (none after a query
// or a fragment, which the check then refuses). Empty stays empty.
QString completedSiteUrl(const QString &typed);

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
