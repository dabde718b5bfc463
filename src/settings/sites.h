#pragma once

#include <QStringList>

// The mirror sites A, B and C, each a base URL "https://host/" to which the
// DOI is appended. They are build settings.
QStringList siteBaseUrls();
