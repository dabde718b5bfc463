#pragma once

class Cases;
class Report;
struct BenchConfig;

namespace figures {
// On an emulated link: click to box against curl and aria2c for each PDF,
// and Save to box and click to link where the run asks for them.
void links(Cases &cases, const BenchConfig &config, Report &report);
} // namespace figures
