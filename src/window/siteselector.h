#pragma once

#include "logic/siteurl.h"

#include <QString>
#include <QStringList>

// The mirror sites A, B and C and which of them is selected: the one place
// that says which site a download asks.
class SiteSelector {
public:
    explicit SiteSelector(QStringList sites);

    // The base URL of the selected site, ending in "/".
    QString webSite() const { return m_sites.at(m_selected); }
    int selected() const { return m_selected; }
    // The letter of the selected site, "A" to "C".
    QString name() const { return siteLetter(m_selected); }
    QStringList sites() const { return m_sites; }
    // New addresses for the sites; the same one stays selected.
    void setSites(QStringList sites) { m_sites = std::move(sites); }
    // Selects the site at `index`, A when there is none.
    void select(int index) { m_selected = index >= 0 && index < m_sites.size() ? index : 0; }
    // Moves on to the next site of the cycle A, B, C, A, …; returns its index.
    int selectNext();

private:
    QStringList m_sites;
    int m_selected = 0; // A at start
};
