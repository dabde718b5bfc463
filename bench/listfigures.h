#pragma once

class ListCases;
class Report;
struct BenchConfig;

namespace figures {
// On an emulated link: the list of papers against the reader's script, alone
// and under xargs -P 2, in alternated rounds; and the memory the list took.
void list(ListCases &cases, const BenchConfig &config, Report &report);
// Reading a long reference list into rows.
void listRead(ListCases &cases, const BenchConfig &config, Report &report);
} // namespace figures
