#pragma once

#include <QtGlobal>

// Qt's own threads, the network's among them, run Qt's plain event loop
// instead of GLib's: the PDF moves measurably faster (see bench/RESULTS.md).
// The window's thread is not affected. Call before the application object.
inline void useQtEventLoopInQtThreads()
{
    qputenv("QT_NO_THREADED_GLIB", "1");
}
