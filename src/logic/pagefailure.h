#pragma once

#include "failure.h"

#include <QString>

// Why an article page ended without a PDF link: the HTTP status when the
// mirror refused, else the network's own error, else that the page held no
// PDF element.
struct PageOutcome {
    bool networkError = false;
    QString errorText;
    int httpStatus = 0;     // 0 when no answer came
    bool abandoned = false; // given up at the page size limit
    Failure network;        // the network's error in kinds, when there was one
};

// For the trace, in the network's own words.
QString pageFailureReason(const PageOutcome &outcome);
// For the user: the same reason, as a kind.
Failure pageFailure(const PageOutcome &outcome);
