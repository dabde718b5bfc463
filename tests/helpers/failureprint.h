#pragma once

#include "logic/failure.h"

#include <QtTest>

// Lets QCOMPARE print a failure that differs: its kind's number, status and seconds.
inline char *toString(const Failure &failure)
{
    return QTest::toString(QStringLiteral("kind %1, status %2, %3 s")
                               .arg(int(failure.kind))
                               .arg(failure.httpStatus)
                               .arg(failure.seconds));
}
