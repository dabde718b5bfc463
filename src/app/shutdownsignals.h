#pragma once

#include <functional>

class QWidget;

// A desktop session ending, a terminal's Ctrl+C or hang-up (SIGTERM, SIGINT,
// SIGHUP; on Windows the console's and the session's end) close the window
// as its close button would, so that a running download ends cleanly and
// leaves no hidden part file behind; but without asking whether to, as no
// one is there to answer. Call once, with the window.
void closeOnShutdown(QWidget *window);

// For a run with no window: the same signals call `handler` instead, from
// the event loop. One handler at a time, the last one given.
void onShutdown(std::function<void()> handler);
