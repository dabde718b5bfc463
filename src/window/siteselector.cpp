#include "siteselector.h"

SiteSelector::SiteSelector(QStringList sites) : m_sites(std::move(sites)) {}

int SiteSelector::selectNext()
{
    // From index 2 of three, (2 + 1) % 3 gives 0.
    m_selected = (m_selected + 1) % int(m_sites.size());
    return m_selected;
}
