#pragma once

#include "listrow.h"

#include <QString>

#include <optional>

// A list kept in a small JSON file, replaced whole at each store so that a
// kill leaves the last one or the one before, never a mix. Rows that were
// running when it was kept come back waiting.
bool storeList(const QString &file, const ListSnapshot &list);
std::optional<ListSnapshot> loadList(const QString &file);
