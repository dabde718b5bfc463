#pragma once

class Cases;
class Report;
struct BenchConfig;

// Each measures one row of the table: medians of alternating runs of the
// program and of its reference, checked against the goal.
namespace figures {
void transfer(Cases &cases, const BenchConfig &config, Report &report);
void crossDiskSave(Cases &cases, const BenchConfig &config, Report &report);
void wait(Cases &cases, const BenchConfig &config, Report &report);
void linkToDialog(Cases &cases, const BenchConfig &config, Report &report);
void deadPage(Cases &cases, const BenchConfig &config, Report &report);
void pageScan(Cases &cases, const BenchConfig &config, Report &report);
void digest(Cases &cases, const BenchConfig &config, Report &report);
} // namespace figures
