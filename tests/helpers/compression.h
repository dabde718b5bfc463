#pragma once

#include <QByteArray>

// A body compressed as a server sends it: a gzip or a zlib ("deflate")
// stream, or raw deflate. With `cutAt` in the body, the stream is flushed in
// full there and ends, unfinished, at that byte: what a server cut short at
// a piece's end sends.
enum class Wrapper { Gzip, Zlib, RawDeflate };
QByteArray compressed(const QByteArray &body, Wrapper wrapper, int cutAt = -1);
