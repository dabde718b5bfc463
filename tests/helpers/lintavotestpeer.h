#pragma once

#include "lintavo.h"

// What a test cannot reach through the window's face: which mirror is
// selected, and pointing all three at a local one.
struct LintavoTestPeer {
    static QString webSite(const lintavo &w) { return w.sites.webSite(); }
    static void setWebSite(lintavo &w, const QString &url) { setSites(w, {url, url, url}); }
    // As a change in the set-up dialog: shown, and connected to ahead of a click.
    static void setSites(lintavo &w, const QStringList &sites)
    {
        w.sites.setSites(sites);
        w.selectedSiteChanged();
    }
};
