/*
 * Collects rows of text cells and joins them into a Markdown table, with helpers that turn raw
 * figures into cell text. add() and fail() feed the overall verdict, while note() leaves it alone.
 * Once a row has missed or failed, the verdict stays false for the report's life.
 */
#include "report.h"

#include <algorithm>

// Sorts its own copy, so the caller's order is kept; an empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int n = values.size();
    // With 4, 1, 3, 2 the sorted middle pair is 2 and 3, giving 2.5; with three values, index 1 is
    // taken.
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

void Report::add(const QString &figure, const QString &measured, const QString &reference,
                 const QString &goal, bool met, const QString &result)
{
    m_rows << QStringList{figure, measured, reference, goal,
                          (met ? QStringLiteral("met, ") : QStringLiteral("MISSED, ")) + result};
    m_allMet = m_allMet && met;
}

void Report::note(const QString &figure, const QString &measured, const QString &reference,
                  const QString &result)
{
    m_rows << QStringList{figure, measured, reference, QStringLiteral("—"), result};
}

void Report::fail(const QString &figure, const QString &why)
{
    m_rows << QStringList{figure, QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"),
                          QStringLiteral("FAILED: ") + why};
    m_allMet = false;
}

QString Report::table() const
{
    return QStringLiteral("| figure | Lintavo | reference | goal | result |\n"
                          "| --- | --- | --- | --- | --- |\n") +
           rows();
}

QString Report::rows() const
{
    QString text;
    for (const QStringList &row : m_rows)
        text += QStringLiteral("| ") + row.join(QStringLiteral(" | ")) + QStringLiteral(" |\n");
    return text;
}

QString inMiB(double bytes)
{
    return QStringLiteral("%1 MiB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

QString rate(double bytes, double secs)
{
    // No elapsed time gives 0 instead of a division by zero. 10485760 bytes in 0.5 s read "20
    // MiB/s".
    return QStringLiteral("%1 MiB/s")
        .arg(secs > 0 ? bytes / (1024.0 * 1024.0) / secs : 0, 0, 'f', 0);
}

QString millis(double seconds)
{
    return QStringLiteral("%1 ms").arg(seconds * 1000, 0, 'f', 1);
}
