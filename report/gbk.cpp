// toGbk: UTF-8 checked by hand, each character through glibc's iconv, "?" where GBK has none.
#include "report/gbk.h"

#include "report/reporterror.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>

namespace {

// Length of the well-formed UTF-8 sequence at s[0], or 0 if it is not one.
std::size_t utf8SequenceLength(const unsigned char *s, std::size_t left)
{
    const unsigned char lead = s[0];
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (length > left)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (lead == 0xE0 && s[1] < 0xA0)
        return 0;
    if (lead == 0xED && s[1] >= 0xA0)
        return 0;
    if (lead == 0xF0 && s[1] < 0x90)
        return 0;
    if (lead == 0xF4 && s[1] >= 0x90)
        return 0;
    return length;
}

// CR LF for every kind of line break.
std::string withCrLf(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

class Converter
{
public:
    Converter()
        : cd(iconv_open("GBK", "UTF-8"))
    {
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw ReportError("GBK conversion is not available");
    }
    ~Converter() { iconv_close(cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    std::string convert(const std::string &utf8)
    {
        std::string out;
        // GBK never takes more bytes than UTF-8 for one character.
        out.resize(utf8.size());
        std::size_t written = 0;

        const unsigned char *const begin = reinterpret_cast<const unsigned char *>(utf8.data());
        std::size_t pos = 0;
        while (pos < utf8.size()) {
            char *in = const_cast<char *>(utf8.data()) + pos;
            std::size_t inLeft = utf8.size() - pos;
            char *dst = out.data() + written;
            std::size_t outLeft = out.size() - written;
            const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &outLeft);
            const int err = errno;
            pos = utf8.size() - inLeft;
            written = out.size() - outLeft;
            if (rc != static_cast<std::size_t>(-1))
                break;
            if (err == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            // EILSEQ (no GBK form or malformed) or EINVAL (cut short at the
            // end): one "?" for the one character, then go on after it.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            std::size_t skip = utf8SequenceLength(begin + pos, utf8.size() - pos);
            if (skip == 0)
                skip = 1;
            if (written == out.size())
                out.resize(out.size() * 2 + 16);
            out[written++] = '?';
            pos += skip;
        }
        out.resize(written);
        return out;
    }

private:
    iconv_t cd;
};

} // namespace

std::string toGbk(const std::string &utf8)
{
    Converter converter;
    return converter.convert(withCrLf(utf8));
}

std::string toGbk(const QString &text)
{
    // toUtf8 writes an unpaired surrogate as U+FFFD, which GBK lacks: "?".
    const QByteArray utf8 = text.toUtf8();
    return toGbk(std::string(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}
