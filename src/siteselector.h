#pragma once

class lintavo;

// Moves the selection one site on per click, in the cycle B, C, A, ...
// Owned by the switch-site button's connection, so it lives as long as the window.
struct switchSiteClicked {
    lintavo *window;
    int nextSiteIndex = 1; // 0 selects A, 1 B, 2 C on the next click

    void operator()();
};
