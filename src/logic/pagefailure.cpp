/*
 * Settles on one cause for a page that gave no PDF link and words it as a kind and as a detail.
 * pageFailure asks whyOf once and hands the answer to both kindFor and reasonFor, so both parts of
 * the result rest on the same cause.
 */
#include "pagefailure.h"

#include "linkscanner.h"

namespace {
enum class Why { TooLarge, Status, Network, NoElement };

// One order for the trace and the user, so they never tell different stories.
Why whyOf(const PageOutcome &page)
{
    if (page.abandoned)
        return Why::TooLarge;
    const bool statusOk = page.httpStatus >= 200 && page.httpStatus <= 299;
    // A status of 400 or more wins over a network error reported with it: 403 with an error is
    // Status, 302 with an error is Network, 302 without one is Status.
    if (page.httpStatus != 0 && !statusOk && (!page.networkError || page.httpStatus >= 400))
        return Why::Status;
    if (page.networkError)
        return Why::Network;
    return Why::NoElement;
}
} // namespace

namespace {
QString reasonFor(Why why, const PageOutcome &page)
{
    switch (why) {
    case Why::TooLarge:
        return QStringLiteral("no PDF element in the first %1 MiB")
            .arg(LinkScanner::maxPageBytes / (1024 * 1024));
    case Why::Status:
        return QStringLiteral("HTTP status %1").arg(page.httpStatus);
    case Why::Network:
        return page.network.detail;
    case Why::NoElement:
        break;
    }
    return QStringLiteral("no PDF element");
}

Failure kindFor(Why why, const PageOutcome &page)
{
    switch (why) {
    case Why::TooLarge:
    case Why::NoElement:
        break;
    case Why::Status:
        return {FailureKind::HttpStatus, page.httpStatus};
    case Why::Network:
        return page.network;
    }
    return {FailureKind::NoPdfElement};
}
} // namespace

Failure pageFailure(const PageOutcome &page)
{
    const Why why = whyOf(page);
    Failure failure = kindFor(why, page);
    // Set after kindFor, whose results for a status or a missing element carry no detail; a
    // network failure gets its own text back.
    failure.detail = reasonFor(why, page);
    return failure;
}
