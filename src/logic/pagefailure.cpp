#include "pagefailure.h"

#include "linkscanner.h"

QString pageFailureReason(const PageOutcome &page)
{
    if (page.abandoned)
        return QStringLiteral("no PDF element in the first %1 MiB")
            .arg(LinkScanner::maxPageBytes / (1024 * 1024));
    const bool statusOk = page.httpStatus >= 200 && page.httpStatus <= 299;
    if (page.httpStatus != 0 && !statusOk && (!page.networkError || page.httpStatus >= 400))
        return QStringLiteral("HTTP status %1").arg(page.httpStatus);
    if (page.networkError)
        return page.errorText;
    return QStringLiteral("no PDF element");
}
