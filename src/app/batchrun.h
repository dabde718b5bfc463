#pragma once

struct BatchRequest;

// Fetches a reading list with no window and no display: one line per paper
// on standard output as it ends ("DOI<tab>已保存<tab>path", "已存在", or
// "失败" and the reason), a progress line on standard error while it is a
// terminal. 0 when every paper is in the folder, 2 when some are not, 1 when
// the list or the folder cannot be used (said on standard error). SIGINT,
// SIGTERM and SIGHUP stop it cleanly: nothing half-written stays.
int runBatch(const BatchRequest &request);
