#pragma once

#include <QString>

// Why an article page ended without a PDF link, for the trace: the HTTP
// status when the mirror refused, else the network's own error, else that
// the page held no PDF element.
struct PageOutcome {
    bool networkError = false;
    QString errorText;
    int httpStatus = 0;     // 0 when no answer came
    bool abandoned = false; // given up at the page size limit
};

QString pageFailureReason(const PageOutcome &outcome);
