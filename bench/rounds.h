#pragma once

#include "cases.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// One tool's measurements over the rounds, in the rounds' order.
struct Rounds {
    QList<double> seconds, ownSide;
    QList<qint64> memory;
    bool ok = true;

    void add(const Sample &s)
    {
        ok = ok && s.ok;
        seconds << s.seconds;
        ownSide << s.ownSideSeconds;
        memory << s.memory;
    }
};

using Tool = std::function<Sample(int)>;

// Every tool once a round, the order turned by one each round, so that a
// drift of the machine or of the link weighs on all alike.
std::vector<Rounds> rotate(int rounds, const std::vector<Tool> &tools);

// "1.62 s (1.58–1.70)": the median, then the lowest and highest round; in
// milliseconds below a second.
QString spread(const QList<double> &values);

QString roundsText(int rounds); // "1 round", "5 rounds"
QString times(double ratio);    // "1.23 ×"
