// ByteStream: the buffered, forward-only byte source the readers share.
#pragma once

#include <QtGlobal>

#include <cstddef>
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
        if (m_cur == m_end && !refill())
            return -1;
        ++m_pos;
        return *m_cur++;
    }
    // Moves n bytes on, possibly past the end of the data.
    void skip(std::uint64_t n);
    std::uint64_t position() const { return m_pos; }

private:
    bool refill();

    const uchar *m_cur = nullptr;
    const uchar *m_end = nullptr;
    std::uint64_t m_pos = 0;
    std::FILE *m_file = nullptr;
    std::vector<uchar> m_buffer;
};

} // namespace imagedecode
