#pragma once

#include "listconfig.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the run's script set up, and how much to measure.
struct BenchConfig {
    QString baseUrl;   // the server's "https://127.0.0.1:PORT/"
    QString root;      // the server's document root
    QString work;      // where files are saved and the digest's file lives
    QString authority; // the run's certificate authority, PEM
    QString accessLog; // the server's log: "$msec $uri $status" per request
    QStringList only;  // figures to measure; empty: all
    QString label;     // after each figure's name, e.g. " on 2 cores"
    bool quick = false;
    bool pinned = false; // a second run on few cores: the transfer alone, rows only
    ListConfig list;
    int runs = 5;
    int transferRuns = 7;
    QList<int> transferMiB{64, 256};
    QList<int> pageMiB{1, 4, 16};
    int crossDiskMiB = 300; // come whole into the cache, then saved onto another disk
    int digestMiB = 1024;
    int waitMs = 20000; // the whole attempt; --quick closes the window earlier

    // On an emulated link (--link): click to box against curl and aria2c.
    QString link;              // its name in the table, e.g. "(a) 80 ms, 50 Mbit/s"
    QList<int> linkMiB{8, 32}; // the PDFs
    int linkRuns = 7;
    double boxGoal = 0;   // click to box, × curl; 0: no goal
    double worstGoal = 0; // click to box, curl's median over the slowest round; 0: none
    double ariaGoal = 0;  // click to box, × aria2c; 0: no goal
    int saveHoldMs = 0;   // also Save to box with the dialog held this long (8 MiB)
    double saveGoal = 0;  // seconds, in every round; 0: no goal
    bool clickToLink = false;
    double linkGoal = 0; // seconds; 0: no goal
};
