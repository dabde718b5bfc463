/*
 * Applies the stored site index to the window, tells the user in a message box, then steps the
 * index: 1, 2, 0.
 */
#include "siteselector.h"

#include "lintavo.h"
#include "modals.h"

void switchSiteClicked::operator()()
{
    static const char *const messages[] = {"已切换至站点 A", "已切换至站点 B", "已切换至站点 C"};
    if (nextSiteIndex < 0 || nextSiteIndex > 2)
        return;
    window->webSite = window->siteUrls.at(nextSiteIndex);
    execBox(window, QMessageBox::Information, QStringLiteral("站点切换"),
            QString::fromUtf8(messages[nextSiteIndex]), QMessageBox::Ok);
    nextSiteIndex = (nextSiteIndex + 1) % 3;
}
