#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

// A broken property ends the run as a crash, so that libFuzzer keeps the
// input that broke it. The detail is made only then: it costs executions.
template <typename Detail> void require(bool holds, const char *property, Detail detail)
{
    if (holds)
        return;
    const QByteArray shown = QString(detail()).toUtf8().replace('\0', "\\0");
    std::fprintf(stderr, "property broken: %s\n%s\n", property, shown.constData());
    std::abort();
}

inline void require(bool holds, const char *property)
{
    require(holds, property, [] { return QString(); });
}

// libFuzzer's buffer, unowned and not NUL-terminated, so that a read past it
// is caught.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
}
