#pragma once

// Shared by the fuzz targets that decode their input into a sequence of
// operations: a bounds-checked byte reader (past the end it yields zeros)
// and a check that stops the fuzzer on a broken invariant.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzinput {

inline void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

class Reader
{
public:
    Reader(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    { }
    bool empty() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    std::uint64_t u64()
    {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= std::uint64_t(byte()) << (8 * i);
        return v;
    }
    std::int32_t i32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(byte()) << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    std::string bytes(std::size_t n)
    {
        std::string s;
        while (n-- > 0 && m_pos < m_size)
            s.push_back(static_cast<char>(m_data[m_pos++]));
        return s;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace fuzzinput
