// Every FITS header read and checked, card by card, before cfitsio reads it.
#include "imageio/fits/headerrules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fitsio.h>

namespace imagedecode::fits {

namespace {

constexpr std::size_t kCard = 80;
constexpr std::size_t kRecord = 2880;
// Headers longer than this (36 000 cards) are no picture's.
constexpr std::size_t kMaxHeaderRecords = 1000;
constexpr int kMaxHdus = 1000;
// cfitsio's limit for the dimensions of a compressed image.
constexpr std::int64_t kMaxCompressedAxes = 6;

class Header
{
public:
    explicit Header(std::vector<uchar> bytes)
        : m_bytes(std::move(bytes))
    { }

    std::size_t cards() const { return m_bytes.size() / kCard; }
    const uchar *card(std::size_t i) const { return m_bytes.data() + i * kCard; }

    // Whether card i is named `name` (columns 1-8) and has a value ("= ").
    bool isValueCard(std::size_t i, std::string_view name) const
    {
        char keyword[9] = "        ";
        std::memcpy(keyword, name.data(), std::min<std::size_t>(name.size(), 8));
        return i < cards() && std::memcmp(card(i), keyword, 8) == 0 && card(i)[8] == '=' && card(i)[9] == ' ';
    }

    // The integer value of card i, which must be named `name`.
    std::optional<std::int64_t> integer(std::size_t i, std::string_view name) const
    {
        if (!isValueCard(i, name))
            return std::nullopt;
        const uchar *c = card(i);
        std::size_t p = 10;
        while (p < kCard && c[p] == ' ')
            ++p;
        bool negative = false;
        if (p < kCard && (c[p] == '-' || c[p] == '+'))
            negative = c[p++] == '-';
        const std::size_t digitsFrom = p;
        std::int64_t value = 0;
        while (p < kCard && c[p] >= '0' && c[p] <= '9') {
            if (value > (INT64_MAX - 9) / 10)
                return std::nullopt;
            value = value * 10 + (c[p++] - '0');
        }
        if (p == digitsFrom)
            return std::nullopt;
        while (p < kCard && c[p] == ' ')
            ++p;
        if (p < kCard && c[p] != '/')
            return std::nullopt;
        return negative ? -value : value;
    }

    // The quoted text of card i named `name`, trailing spaces removed.
    std::optional<std::string> text(std::size_t i, std::string_view name) const
    {
        if (!isValueCard(i, name))
            return std::nullopt;
        const uchar *c = card(i);
        std::size_t p = 10;
        while (p < kCard && c[p] == ' ')
            ++p;
        if (p >= kCard || c[p] != '\'')
            return std::nullopt;
        std::string value;
        for (++p; p < kCard && c[p] != '\''; ++p)
            value.push_back(char(c[p]));
        if (p >= kCard)
            return std::nullopt;
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
        return value;
    }

    // Whether card i named `name` holds the logical value T.
    bool isTrue(std::size_t i, std::string_view name) const
    {
        if (!isValueCard(i, name))
            return false;
        std::size_t p = 10;
        while (p < kCard && card(i)[p] == ' ')
            ++p;
        return p < kCard && card(i)[p] == 'T';
    }

    // The first card named `name` anywhere before END.
    std::optional<std::size_t> find(std::string_view name) const
    {
        for (std::size_t i = 0; i < cards(); ++i)
            if (isValueCard(i, name))
                return i;
        return std::nullopt;
    }

    // How many cards carry the keyword `name`, with a value or not, named
    // as cfitsio names a card when it looks a keyword up: up to its first
    // blank or '=' ("ZTILE2 =B..." is a ZTILE2 to cfitsio, without a value).
    int count(std::string_view name) const
    {
        int n = 0;
        for (std::size_t i = 0; i < cards(); ++i) {
            const uchar *c = card(i);
            std::size_t length = 0;
            while (length < kCard && c[length] != ' ' && c[length] != '=' && c[length] != '\0')
                ++length;
            n += length == name.size() && std::memcmp(c, name.data(), length) == 0;
        }
        return n;
    }

    // Whether cfitsio would find a card for `name` that is not a value card
    // here, or find it twice and take either.
    bool ambiguous(std::string_view name) const
    {
        const int n = count(name);
        return n > 1 || (n == 1 && !find(name));
    }

private:
    std::vector<uchar> m_bytes;
};

// How reading one header ended: at its END card, with no byte left at all,
// at the end of the file before END, or after more records than a header has.
enum class HeaderReadOutcome { Complete, Empty, CutShort, TooLong };

// One header's records, up to and including the one with END.
HeaderReadOutcome readHeader(ByteStream &stream, std::vector<uchar> &bytes)
{
    bytes.clear();
    for (std::size_t r = 0; r < kMaxHeaderRecords; ++r) {
        const std::size_t start = bytes.size();
        bytes.resize(start + kRecord);
        const std::size_t got = stream.read(bytes.data() + start, kRecord);
        if (got != kRecord)
            return start == 0 && got == 0 ? HeaderReadOutcome::Empty : HeaderReadOutcome::CutShort;
        for (std::size_t c = start; c < bytes.size(); c += kCard)
            if (std::memcmp(bytes.data() + c, "END     ", 8) == 0) {
                bytes.resize(c);
                return HeaderReadOutcome::Complete;
            }
    }
    return HeaderReadOutcome::TooLong;
}

// cfitsio turns a keyword's value into a number with messages built in
// 81-byte buffers: a value it cannot read, 28 characters or longer (a
// quoted text where it wants an integer, a stray parenthesis), overflows
// one, and the fortified C library ends the program. So every value of the
// keywords cfitsio reads by itself, and of those read here, must be of its
// kind: numbers short and well formed, texts quoted, logicals T or F.
enum class ValueKind { Integer, Number, Text, Logical, TextOrNumber };

std::optional<ValueKind> kindOfKeyword(std::string_view name)
{
    struct Key
    {
        const char *name;
        ValueKind kind;
    };
    // Names that stand alone.
    static const Key fixed[] = {
        {"SIMPLE", ValueKind::Logical}, {"EXTEND", ValueKind::Logical}, {"GROUPS", ValueKind::Logical},
        {"ZIMAGE", ValueKind::Logical}, {"BITPIX", ValueKind::Integer}, {"NAXIS", ValueKind::Integer},
        {"PCOUNT", ValueKind::Integer}, {"GCOUNT", ValueKind::Integer}, {"TFIELDS", ValueKind::Integer},
        {"BLANK", ValueKind::Integer},  {"THEAP", ValueKind::Integer},  {"ZBITPIX", ValueKind::Integer},
        {"ZNAXIS", ValueKind::Integer}, {"ZBLANK", ValueKind::Integer}, {"ZDITHER0", ValueKind::Integer},
        {"BSCALE", ValueKind::Number},  {"BZERO", ValueKind::Number},   {"ZSCALE", ValueKind::Number},
        {"ZZERO", ValueKind::Number},   {"XTENSION", ValueKind::Text},  {"ZCMPTYPE", ValueKind::Text},
        {"ZQUANTIZ", ValueKind::Text},  {"ROWORDER", ValueKind::Text},
    };
    // Names followed by a number from 1.
    static const Key indexed[] = {
        {"NAXIS", ValueKind::Integer}, {"ZNAXIS", ValueKind::Integer},     {"ZTILE", ValueKind::Integer},
        {"TBCOL", ValueKind::Integer}, {"ZVAL", ValueKind::Number},        {"TSCAL", ValueKind::Number},
        {"TZERO", ValueKind::Number},  {"TNULL", ValueKind::TextOrNumber}, {"TFORM", ValueKind::Text},
        {"TTYPE", ValueKind::Text},    {"TDIM", ValueKind::Text},
    };
    for (const Key &k : fixed)
        if (name == k.name)
            return k.kind;
    for (const Key &k : indexed) {
        const std::string_view prefix = k.name;
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix
            && std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(),
                           [](char c) { return c >= '0' && c <= '9'; })
            && name[prefix.size()] != '0')
            return k.kind;
    }
    return std::nullopt;
}

bool isNumber(std::string_view t, bool integerOnly)
{
    if (t.empty() || t.size() > 24)
        return false;
    std::size_t i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
        ++digits;
    }
    if (integerOnly)
        return digits > 0 && digits <= 18 && i == t.size();
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
            ++exponent;
        }
        if (exponent == 0 || exponent > 3)
            return false;
    }
    return i == t.size();
}

// The first card whose value is not of its keyword's kind, as a cfitsio
// status; 0 when there is none.
int valueFault(const uchar *card)
{
    std::size_t nameEnd = 8;
    while (nameEnd > 0 && card[nameEnd - 1] == ' ')
        --nameEnd;
    const std::string_view name(reinterpret_cast<const char *>(card), nameEnd);
    const std::optional<ValueKind> kind = kindOfKeyword(name);
    if (!kind)
        return 0;
    if (card[8] != '=' || card[9] != ' ')
        return VALUE_UNDEFINED;
    std::size_t p = 10;
    while (p < kCard && card[p] == ' ')
        ++p;
    if (p < kCard && card[p] == '\'') {
        if (*kind != ValueKind::Text && *kind != ValueKind::TextOrNumber)
            return *kind == ValueKind::Logical ? BAD_LOGICALKEY : BAD_DOUBLEKEY;
        // A closing quote, doubled quotes standing for one.
        for (++p; p < kCard; ++p) {
            if (card[p] != '\'')
                continue;
            if (p + 1 < kCard && card[p + 1] == '\'') {
                ++p;
                continue;
            }
            return 0;
        }
        return NO_QUOTE;
    }
    std::size_t end = p;
    while (end < kCard && card[end] != '/')
        ++end;
    while (end > p && card[end - 1] == ' ')
        --end;
    const std::string_view token(reinterpret_cast<const char *>(card) + p, end - p);
    switch (*kind) {
    case ValueKind::Text:
        return NO_QUOTE;
    case ValueKind::Logical:
        return token == "T" || token == "F" ? 0 : BAD_LOGICALKEY;
    case ValueKind::Integer:
        return isNumber(token, true) ? 0 : BAD_INTKEY;
    case ValueKind::Number:
    case ValueKind::TextOrNumber:
        return isNumber(token, false) ? 0 : BAD_DOUBLEKEY;
    }
    return 0;
}

bool validBitpix(std::int64_t b)
{
    return b == 8 || b == 16 || b == 32 || b == 64 || b == -32 || b == -64;
}

// a * b when it stays below 2^62.
std::optional<std::uint64_t> product(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t limit = std::uint64_t(1) << 62;
    if (b != 0 && a > limit / b)
        return std::nullopt;
    return a * b;
}

struct Hdu
{
    int fault = 0;
    std::uint64_t dataBytes = 0;
    bool image = false; // an image of two or more axes, none empty
};

// The compression keywords cfitsio reads when it opens a compressed image.
// cfitsio looks a keyword up from where its last look ended, so with a
// keyword twice it may take either card: a fuzzed header with a second,
// textual ZTILE1 made it divide by a tile size of 0. Each keyword it relies
// on may appear once, as a value card: "ZTILE2 =B'...'" (no value where
// FITS puts one) also gave a tile size of 0.
int compressedImageFault(const Header &h, bool &image)
{
    // A table without columns leaves cfitsio looking for the compressed
    // data column through a null column list (fuzzing found it).
    const auto fields = h.find("TFIELDS");
    const std::optional<std::int64_t> columns = fields ? h.integer(*fields, "TFIELDS") : std::nullopt;
    if (!columns || *columns < 1)
        return BAD_TFIELDS;
    for (const char *once : {"ZBITPIX", "ZNAXIS", "ZCMPTYPE", "ZVAL1", "ZVAL2", "ZQUANTIZ", "ZDITHER0",
                             "ZSCALE", "ZZERO", "ZBLANK", "BSCALE", "BZERO", "BLANK", "ZIMAGE"})
        if (h.ambiguous(once))
            return DATA_DECOMPRESSION_ERR;
    for (int n = 1; n <= 9; ++n)
        if (h.ambiguous("ZNAXIS" + std::to_string(n)) || h.ambiguous("ZTILE" + std::to_string(n)))
            return DATA_DECOMPRESSION_ERR;
    // cfitsio divides by the Rice block size (ZVAL1) when it opens the
    // image: fuzzing found ZVAL1 = 0.0. A whole number of at least 1, then.
    const auto type = h.find("ZCMPTYPE");
    const std::optional<std::string> compression = type ? h.text(*type, "ZCMPTYPE") : std::nullopt;
    const auto blockCard = h.find("ZVAL1");
    if (compression && (*compression == "RICE_1" || *compression == "RICE_ONE") && blockCard) {
        const std::optional<std::int64_t> block = h.integer(*blockCard, "ZVAL1");
        if (!block || *block < 1 || *block > INT32_MAX)
            return DATA_DECOMPRESSION_ERR;
    }
    const auto zbitpix = h.find("ZBITPIX");
    const auto znaxis = h.find("ZNAXIS");
    if (!zbitpix || !znaxis)
        return BAD_BITPIX;
    const std::optional<std::int64_t> bitpix = h.integer(*zbitpix, "ZBITPIX");
    if (!bitpix || !validBitpix(*bitpix))
        return BAD_BITPIX;
    const std::optional<std::int64_t> axes = h.integer(*znaxis, "ZNAXIS");
    if (!axes || *axes < 1 || *axes > kMaxCompressedAxes)
        return BAD_NAXIS;
    std::uint64_t pixels = 1;
    std::uint64_t tilePixels = 1;
    for (std::int64_t n = 1; n <= *axes; ++n) {
        const std::string axisName = "ZNAXIS" + std::to_string(n);
        const auto axisCard = h.find(axisName);
        const std::optional<std::int64_t> length = axisCard ? h.integer(*axisCard, axisName) : std::nullopt;
        if (!length || *length < 1)
            return BAD_NAXES;
        const std::string tileName = "ZTILE" + std::to_string(n);
        const auto tileCard = h.find(tileName);
        std::int64_t tile = n == 1 ? *length : 1;
        if (tileCard) {
            const std::optional<std::int64_t> t = h.integer(*tileCard, tileName);
            if (!t || *t < 1 || *t > *length)
                return DATA_DECOMPRESSION_ERR;
            tile = *t;
        }
        const auto p = product(pixels, std::uint64_t(*length));
        const auto t = product(tilePixels, std::uint64_t(tile));
        if (!p || !t)
            return BAD_NAXES;
        pixels = *p;
        tilePixels = *t;
    }
    image = *axes >= 2;
    return 0;
}

Hdu checkHdu(const Header &h, bool primary)
{
    Hdu hdu;
    std::size_t i = 0;
    std::string extension;
    if (primary) {
        if (!h.isValueCard(0, "SIMPLE")) {
            hdu.fault = NO_SIMPLE;
            return hdu;
        }
    } else {
        const std::optional<std::string> type = h.text(0, "XTENSION");
        if (!type) {
            hdu.fault = NO_XTENSION;
            return hdu;
        }
        extension = *type;
        if (extension != "IMAGE" && extension != "BINTABLE" && extension != "TABLE") {
            hdu.fault = UNKNOWN_EXT;
            return hdu;
        }
    }
    const std::optional<std::int64_t> bitpix = h.integer(++i, "BITPIX");
    if (!bitpix || !validBitpix(*bitpix)) {
        hdu.fault = BAD_BITPIX;
        return hdu;
    }
    const std::optional<std::int64_t> naxis = h.integer(++i, "NAXIS");
    if (!naxis || *naxis < 0 || *naxis > 999 || (!primary && extension != "IMAGE" && *naxis != 2)) {
        hdu.fault = BAD_NAXIS;
        return hdu;
    }
    // No axes, no data.
    std::uint64_t elements = *naxis > 0 ? 1 : 0;
    bool anyEmpty = false;
    for (std::int64_t n = 1; n <= *naxis; ++n) {
        const std::optional<std::int64_t> length = h.integer(++i, "NAXIS" + std::to_string(n));
        const auto p = length && *length >= 0 ? product(elements, std::uint64_t(*length)) : std::nullopt;
        if (!p) {
            hdu.fault = BAD_NAXES;
            return hdu;
        }
        elements = *p;
        anyEmpty = anyEmpty || *length == 0;
    }
    std::uint64_t groups = 1;
    std::uint64_t parameters = 0;
    if (primary) {
        // Random groups (NAXIS1 = 0, GROUPS = T) hold no picture, and their
        // data size is reckoned otherwise; nothing past them is looked at.
        const auto groupsCard = h.find("GROUPS");
        if (*naxis >= 1 && groupsCard && h.isTrue(*groupsCard, "GROUPS")) {
            hdu.fault = NOT_IMAGE;
            return hdu;
        }
    } else {
        const std::optional<std::int64_t> pcount = h.integer(++i, "PCOUNT");
        const std::optional<std::int64_t> gcount = h.integer(++i, "GCOUNT");
        if (!pcount || *pcount < 0 || (extension == "IMAGE" && *pcount != 0)) {
            hdu.fault = BAD_PCOUNT;
            return hdu;
        }
        if (!gcount || *gcount < 0 || (extension == "IMAGE" && *gcount != 1)) {
            hdu.fault = BAD_GCOUNT;
            return hdu;
        }
        parameters = std::uint64_t(*pcount);
        groups = std::uint64_t(*gcount);
        if (extension != "IMAGE") {
            const std::optional<std::int64_t> fields = h.integer(++i, "TFIELDS");
            if (!fields || *fields < 0 || *fields > 999) {
                hdu.fault = BAD_TFIELDS;
                return hdu;
            }
        }
    }
    // The data size in bits, as cfitsio reckons it, below 2^62.
    std::optional<std::uint64_t> bits
        = elements + parameters >= elements ? product(elements + parameters, groups) : std::nullopt;
    if (bits)
        bits = product(*bits, std::uint64_t(*bitpix < 0 ? -*bitpix : *bitpix));
    if (!bits) {
        hdu.fault = BAD_NAXES;
        return hdu;
    }
    hdu.dataBytes = *bits / 8;

    if (primary || extension == "IMAGE") {
        hdu.image = *naxis >= 2 && !anyEmpty;
    } else if (extension == "BINTABLE") {
        const auto zimage = h.find("ZIMAGE");
        if (zimage && h.isTrue(*zimage, "ZIMAGE"))
            hdu.fault = compressedImageFault(h, hdu.image);
    }
    return hdu;
}

} // namespace

int fitsHeaderFault(ByteStream &stream)
{
    std::vector<uchar> bytes;
    bool imageSeen = false;
    for (int n = 0; n < kMaxHdus; ++n) {
        const HeaderReadOutcome read = readHeader(stream, bytes);
        if (n == 0 && (bytes.size() < kCard || std::memcmp(bytes.data(), "SIMPLE  =", 9) != 0))
            return NO_SIMPLE;
        if (read == HeaderReadOutcome::Empty)
            return 0;
        if (read != HeaderReadOutcome::Complete) {
            // A file cut short after its picture still shows the picture;
            // cfitsio reads nothing past it.
            if (imageSeen)
                return 0;
            return NO_END;
        }
        const Header header(bytes);
        const Hdu hdu = checkHdu(header, n == 0);
        if (hdu.fault)
            return hdu.fault;
        for (std::size_t c = 0; c < header.cards(); ++c)
            if (const int fault = valueFault(header.card(c)))
                return fault;
        imageSeen = imageSeen || hdu.image;
        const std::uint64_t padded = (hdu.dataBytes + kRecord - 1) / kRecord * kRecord;
        stream.skip(padded);
    }
    return 0;
}

} // namespace imagedecode::fits
