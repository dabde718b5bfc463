#pragma once

class QWidget;

// A desktop session ending, a terminal's Ctrl+C or hang-up (SIGTERM, SIGINT,
// SIGHUP; on Windows the console's and the session's end) close the window
// as its close button would, so that a running download ends cleanly and
// leaves no hidden part file behind; but without asking whether to, as no
// one is there to answer. Call once, with the window.
void closeOnShutdown(QWidget *window);
