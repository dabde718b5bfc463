#pragma once

#include "failure.h"

#include <QString>

// Why an article page ended without a PDF link: the HTTP status when the
// mirror refused, else the network's own error, else that the page held no
// PDF element.
struct PageOutcome {
    bool networkError = false;
    int httpStatus = 0;     // 0 when no answer came
    bool abandoned = false; // given up at the page size limit
    Failure network;        // the network's error, when there was one, in its own words
};

// The reason as a kind for the user; its detail, for the trace, is in the
// network's own words where the network failed.
Failure pageFailure(const PageOutcome &outcome);
