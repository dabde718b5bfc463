#pragma once

#include <QList>
#include <QString>
#include <QStringList>

double median(QList<double> values);

// The printed table: one row per figure.
class Report {
public:
    void add(const QString &figure, const QString &measured, const QString &reference,
             const QString &goal, bool met, const QString &result);
    void fail(const QString &figure, const QString &why);
    // A measurement with no goal of its own.
    void note(const QString &figure, const QString &measured, const QString &reference,
              const QString &result);
    QString table() const;
    QString rows() const; // the table without its head, to append to another
    bool allMet() const { return m_allMet; }

private:
    QList<QStringList> m_rows;
    bool m_allMet = true;
};

QString inMiB(double bytes);             // "12.3 MiB"
QString rate(double bytes, double secs); // "456 MiB/s"
QString millis(double seconds);          // "123 ms"
