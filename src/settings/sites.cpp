/*
 * Lists the build's site addresses; readers index them as A, B, C.
 */
#include "sites.h"

#include "lintavo_settings.h"

QStringList siteBaseUrls()
{
    return {QStringLiteral(LINTAVO_SITE_A), QStringLiteral(LINTAVO_SITE_B),
            QStringLiteral(LINTAVO_SITE_C)};
}
