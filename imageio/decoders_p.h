#pragma once

// Internals shared by the picture readers; not part of the platform's
// interface.

#include <QImage>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace imagedecode {

// A forward-only byte source over memory or an open file, buffered so the
// bitmap reader can take single bytes cheaply.
class ByteStream
{
public:
    ByteStream(const uchar *data, std::size_t size);
    // bufferSize 0: the default, 256 KiB.
    explicit ByteStream(std::FILE *file, std::size_t bufferSize = 0);

    // Copies up to n bytes to dst; fewer only at the end of the data.
    std::size_t read(void *dst, std::size_t n);
    // The next byte, or -1 at the end of the data.
    int get()
    {
        if (cur_ == end_ && !refill())
            return -1;
        ++pos_;
        return *cur_++;
    }
    // Moves n bytes on, possibly past the end of the data.
    void skip(std::uint64_t n);
    std::uint64_t position() const { return pos_; }

private:
    bool refill();

    const uchar *cur_ = nullptr;
    const uchar *end_ = nullptr;
    std::uint64_t pos_ = 0;
    std::FILE *file_ = nullptr;
    std::vector<uchar> buffer_;
};

// A Format_RGB32 image of width x height, or ImageError "Image too large"
// when it would exceed maxImageBytes (negative: imageByteLimit()) or cannot
// be allocated.
QImage allocateImage(qint64 width, qint64 height, qint64 maxImageBytes);
// The same size check alone, for a header read before anything is allocated.
void checkImageSize(qint64 width, qint64 height, qint64 maxImageBytes);
[[noreturn]] void throwTooLarge(qint64 width, qint64 height);

QImage readBmp(ByteStream &stream, qint64 maxImageBytes);
// Reads from file when it is set, else from data/size.
QImage readJpeg(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes);
// Reads from file when it is set (cfitsio opens it anew by its descriptor),
// else from data/size.
QImage readFits(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes);
QImage readPng(ByteStream &stream, qint64 maxImageBytes);
// Reads from file when it is set, else from data/size.
QImage readTiff(std::FILE *file, const uchar *data, std::size_t size, qint64 maxImageBytes);

} // namespace imagedecode
