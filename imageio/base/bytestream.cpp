// ByteStream's buffering over memory or a stdio file.
#include "imageio/base/bytestream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/types.h>

namespace imagedecode {

namespace {
constexpr std::size_t fileBufferSize = 256 * 1024;
}

ByteStream::ByteStream(const uchar *data, std::size_t size)
    : m_cur(data)
    , m_end(data + size)
{ }

ByteStream::ByteStream(std::FILE *file, std::size_t bufferSize)
    : m_file(file)
    , m_buffer(bufferSize ? bufferSize : fileBufferSize)
{ }

bool ByteStream::refill()
{
    if (!m_file)
        return false;
    const std::size_t n = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    m_cur = m_buffer.data();
    m_end = m_cur + n;
    return n > 0;
}

std::size_t ByteStream::read(void *dst, std::size_t n)
{
    auto *out = static_cast<uchar *>(dst);
    std::size_t done = 0;
    while (done < n) {
        if (m_cur == m_end && !refill())
            break;
        const std::size_t take = std::min<std::size_t>(n - done, std::size_t(m_end - m_cur));
        std::memcpy(out + done, m_cur, take);
        m_cur += take;
        done += take;
    }
    m_pos += done;
    return done;
}

void ByteStream::skip(std::uint64_t n)
{
    const std::uint64_t buffered = std::uint64_t(m_end - m_cur);
    if (n <= buffered) {
        m_cur += n;
        m_pos += n;
        return;
    }
    m_cur = m_end;
    m_pos += n;
    n -= buffered;
    if (m_file && fseeko(m_file, off_t(std::min<std::uint64_t>(n, INT64_MAX)), SEEK_CUR) != 0)
        m_file = nullptr; // nothing more can be read
}

} // namespace imagedecode
