/*
 * Defines the trace category once, for all code including the header.
 */
#include "trace.h"

Q_LOGGING_CATEGORY(lintavoTrace, "lintavo")
