#pragma once

#include <QString>

// The reading list on an emulated link (--list): the program's list against
// a reader's curl script, alone and under xargs -P 2; and, on its own
// (--list-read), the reading of a long list into rows.
struct ListConfig {
    QString link;       // the link's name in the table; empty: no list run
    QString secondBase; // site B: every paper, where site A (--base) lacks a few
    QString script;     // the reader's script, bench/listcurl.sh
    bool read = false;
    bool goals = true; // --quick only checks that it ran
    int runs = 5;
    int papers = 50;
    int bigPapers = 8; // of 8 MiB; the rest 1 to 2 MiB
    int missingOnA = 5;
    int readDois = 1000;
    int readRuns = 5;

    void makeQuick()
    {
        goals = false;
        runs = 1;
        papers = 10;
        bigPapers = 1;
        missingOnA = 2;
        readRuns = 1;
    }
};
