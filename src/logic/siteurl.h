#pragma once

#include <QString>

// A mirror's base URL: "https://", a host (a port may follow), a path that
// ends with "/", and nothing else; the DOI is appended to it as typed.
bool isValidSiteBaseUrl(const QString &value);
