#include "pdfcheck.h"

bool looksLikePdf(const QByteArray &head)
{
    return head.left(pdfHeadSize).contains("%PDF-");
}
