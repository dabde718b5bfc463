#pragma once

#include <QLoggingCategory>

// The program's debug trace, under a category of its own so that
// QT_LOGGING_RULES="lintavo.debug=false" silences Lintavo alone.
Q_DECLARE_LOGGING_CATEGORY(lintavoTrace)
