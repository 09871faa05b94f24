/*
 * Walks the first cards of a primary header in strict order and stops at the first that is
 * missing, misplaced or out of range. A single buffer is refilled for each card, and integerCard
 * turns it into a number or nothing, so a wrong keyword and a malformed value end alike. The NAXIS
 * value decides how many axis cards follow; nothing after them is read.
 */
#include "imageio/fitsheaderguard.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fitsio.h>

namespace imagedecode {

namespace {

constexpr std::size_t kCard = 80;

// The integer value of a fixed-format card named `name` (columns 1-8, "= "
// in 9-10), or nothing when the card is another or its value no integer.
std::optional<std::int64_t> integerCard(const uchar *card, std::string_view name)
{
    char keyword[9] = "        ";
    // The name must not exceed 8 characters; NAXIS999, the longest built here, fills the field
    // exactly.
    std::memcpy(keyword, name.data(), name.size());
    if (std::memcmp(card, keyword, 8) != 0 || card[8] != '=')
        return std::nullopt;
    std::size_t i = 10;
    while (i < kCard && card[i] == ' ')
        ++i;
    bool negative = false;
    if (i < kCard && (card[i] == '-' || card[i] == '+'))
        negative = card[i++] == '-';
    const std::size_t digitsFrom = i;
    std::int64_t value = 0;
    while (i < kCard && card[i] >= '0' && card[i] <= '9') {
        // Tested before multiplying, so value * 10 + 9 cannot overflow and the later negation is
        // safe too.
        if (value > (INT64_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + (card[i++] - '0');
    }
    if (i == digitsFrom)
        return std::nullopt;
    while (i < kCard && card[i] == ' ')
        ++i;
    // Only blanks or a slash comment may follow the digits, so 16.0 is refused.
    if (i < kCard && card[i] != '/')
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

int fitsHeaderFault(ByteStream &stream)
{
    uchar card[kCard];
    auto next = [&] { return stream.read(card, kCard) == kCard; };

    if (!next() || std::memcmp(card, "SIMPLE  =", 9) != 0)
        return NO_SIMPLE;
    if (!next())
        return BAD_BITPIX;
    const std::optional<std::int64_t> bitpix = integerCard(card, "BITPIX");
    if (!bitpix || (*bitpix != 8 && *bitpix != 16 && *bitpix != 32 && *bitpix != 64 && *bitpix != -32
                    && *bitpix != -64))
        return BAD_BITPIX;
    if (!next())
        return BAD_NAXIS;
    const std::optional<std::int64_t> naxis = integerCard(card, "NAXIS");
    if (!naxis || *naxis < 0 || *naxis > 999)
        return BAD_NAXIS;
    // The data size in bits, kept below 2^62.
    std::uint64_t bits = std::uint64_t(*bitpix < 0 ? -*bitpix : *bitpix);
    for (std::int64_t n = 1; n <= *naxis; ++n) {
        if (!next())
            return BAD_NAXES;
        const std::optional<std::int64_t> length = integerCard(card, "NAXIS" + std::to_string(n));
        if (!length || *length < 0)
            return BAD_NAXES;
        // Dividing avoids overflow in the product: 16 bits times 2^58 passes, one element more
        // fails. An empty axis skips the division and makes the total 0.
        if (*length > 0 && bits > (std::uint64_t(1) << 62) / std::uint64_t(*length))
            return BAD_NAXES;
        bits *= std::uint64_t(*length);
    }
    return 0;
}

} // namespace imagedecode
