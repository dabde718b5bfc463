#pragma once

#include "cases.h"

struct BenchConfig;

// The references on an emulated link, each a fresh process as a user would
// start it, timed from its start to its end on the wall clock.
namespace linktools {
// The article page, then the PDF, in one curl: it keeps the connection for both.
Sample curlPageAndPdf(const BenchConfig &config, int mib, int run);
// The same with aria2c, one after the other, the PDF in up to four segments.
Sample aria2PageAndPdf(const BenchConfig &config, int mib, int run);
// The article page alone.
Sample curlPage(const BenchConfig &config, int run);
// The PDF alone, on a fresh connection.
Sample curlPdf(const BenchConfig &config, int mib);
} // namespace linktools
