#pragma once

#include "benchconfig.h"
#include "cases.h"

#include <QString>
#include <QStringList>

class QProcess;
class ReadingList;

// The reading list's measurements: the program's own list, run in this
// process as `lintavo --batch` runs it, against a reader's curl script of
// the same papers; and the reading of a long list into rows. Every paper
// is on site B; site A lacks a few, whose page it answers with 404.
class ListCases {
public:
    explicit ListCases(const BenchConfig &config);

    // The PDFs, and each site's article pages (the PDFs reached from both).
    bool prepare();
    // From start() to the list's end, every paper whole in the folder.
    Sample program(int round);
    // The script, one paper after the other, or under xargs -P 2.
    Sample script(int round, bool parallel);
    // readDoiList of a reference list, then the rows it gives.
    Sample read();

    int papers() const { return m_config.list.papers; }
    int missingOnA() const;

private:
    bool isMissingOnA(int paper) const;
    bool isBig(int paper) const;
    qint64 bytesOf(int paper) const;
    QString doi(int paper, int round) const;
    QStringList dois(int round) const;
    QString freshFolder(const QString &tool, int round) const;
    bool allThere(const QString &folder, int round) const;
    bool prepareScript(QProcess &process, const QString &folder, const QString &listFile,
                       int round) const;
    bool allSaved(const ReadingList &list, const QString &folder, int round) const;

    BenchConfig m_config;
    QString m_referenceList; // of readDois DOIs, for read()
};
