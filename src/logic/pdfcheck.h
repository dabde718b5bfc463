#pragma once

#include <QByteArray>

// A PDF announces itself with "%PDF-" within its first kilobyte; an error
// page, a captcha or a redirect body does not.
constexpr int pdfHeadSize = 1024;

bool looksLikePdf(const QByteArray &head);
