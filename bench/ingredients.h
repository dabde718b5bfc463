#pragma once

class Cases;
class Report;
struct BenchConfig;

namespace figures {
// A bare Qt download of the largest PDF (no window), one ingredient of the
// program's transfer added at a time, each against curl in the same rounds:
// where the program's speed comes from, and what a newer Qt changes.
void ingredients(Cases &cases, const BenchConfig &config, Report &report);
} // namespace figures
