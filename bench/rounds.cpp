/*
 * Runs the tools in turned order and words their timings for the report.
 */
#include "rounds.h"

#include "report.h"

#include <algorithm>

std::vector<Rounds> rotate(int rounds, const std::vector<Tool> &tools)
{
    std::vector<Rounds> result(tools.size());
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < tools.size(); ++i) {
            // With three tools, round 1 runs them as 1, 2, 0; each sample is still filed under its
            // own tool.
            const size_t tool = (i + size_t(round)) % tools.size();
            result[tool].add(tools[tool](round));
        }
    return result;
}

QString spread(const QList<double> &values)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double middle = median(values);
    // The median picks the unit for all three figures: 0.8, 0.9 and 1.2 s give "900 ms
    // (800–1200)".
    const bool inMs = middle < 1;
    const auto format = [inMs](double s) {
        return inMs ? QStringLiteral("%1").arg(s * 1000, 0, 'f', 0)
                    : QStringLiteral("%1").arg(s, 0, 'f', 2);
    };
    return format(middle) + (inMs ? QStringLiteral(" ms (") : QStringLiteral(" s (")) +
           format(*low) + QStringLiteral("–") + format(*high) + QStringLiteral(")");
}

QString roundsText(int rounds)
{
    return rounds == 1 ? QStringLiteral("1 round") : QStringLiteral("%1 rounds").arg(rounds);
}

QString times(double ratio)
{
    return QStringLiteral("%1 ×").arg(ratio, 0, 'f', 2);
}
