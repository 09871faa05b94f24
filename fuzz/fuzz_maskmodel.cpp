// Drives MaskModel with random operation sequences on the two masks the
// program uses and checks what the dialog relies on after every step.

#include "fuzz/fuzzinput.h"
#include "editing/maskmodel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using fuzzinput::check;
using fuzzinput::Reader;

// A character drawn mostly from what the fields meet in practice.
char pick(Reader &in)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded '\0': a view built from the plain literal would end there
    // and lose the foreign character and everything after it.
    static constexpr std::string_view common = "0123456789+- hmsd\0x;"sv;
    const uint8_t b = in.byte();
    // Three quarters of the byte values land in the 20 common characters, so b = 43 gives index 3,
    // '3', and b = 37 gives index 17, '\0'.
    if (b < 0xC0) {
        return common[b % common.size()];
    }
    // Spends a second byte, so that every char value can come up, not just those from 0xC0.
    return static_cast<char>(in.byte());
}

// The first byte sets a length of 0 to 15; the string ends early when the input does.
std::string pickString(Reader &in)
{
    const size_t n = in.byte() % 16;
    std::string s;
    for (size_t i = 0; i < n && !in.empty(); ++i) {
        s.push_back(pick(in));
    }
    return s;
}

// The mask's own facts, derived independently of the model.
struct Shape
{
    // Must be the mask's first section with only '9' and '#' as editable positions: escapes and
    // '0' positions are not understood here.
    std::string_view tmpl;
    bool isLiteral(size_t i) const { return tmpl[i] != '9' && tmpl[i] != '#'; }
    bool allowed(size_t i, char c) const
    {
        const bool digit = c >= '0' && c <= '9';
        if (tmpl[i] == '9') {
            return digit;
        }
        return digit || c == ' ' || c == '+' || c == '-';
    }
};

void checkInvariants(const MaskModel &m, const Shape &shape)
{
    const std::string &t = m.editText();
    // Comes before the loop because the index into t is also used on the template.
    check(t.size() == shape.tmpl.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (shape.isLiteral(i)) {
            check(t[i] == shape.tmpl[i]);
        } else {
            // The blank of both masks is "0", which every position takes.
            check(shape.allowed(i, t[i]));
        }
    }
    check(m.caret() >= 0 && m.caret() <= m.length());
    check(m.anchor() >= 0 && m.anchor() <= m.length());
    // Holds only for masks whose second section keeps the literals in Text.
    check(m.text() == t);
}

// Positions that differ from `before` other than by being emptied.
int filledPositions(const std::string &before, const std::string &after)
{
    // Counts on '0' being the blank: from "12h00m00s" to "10h50m00s" gives 1, as the 2 that became
    // 0 counts as emptied. Both strings must have the same length.
    int n = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        n += (after[i] != before[i] && after[i] != '0') ? 1 : 0;
    }
    return n;
}

void run(std::string_view mask, std::string_view tmpl, Reader in)
{
    MaskModel m(mask);
    const Shape shape{tmpl};
    checkInvariants(m, shape);

    for (int steps = 0; steps < 256 && !in.empty(); ++steps) {
        const std::string before = m.editText();
        const int caretBefore = m.caret();
        const bool selBefore = m.hasSelection();
        // Stays "unchanged" for the caret and selection operations, so the comparison after the
        // switch also proves that those leave the text alone.
        MaskModel::Outcome r;
        // One byte serves twice: op % 10 picks the operation and the top bit extends a move, so 5
        // moves plainly and 135 moves with the selection extended.
        const uint8_t op = in.byte();
        switch (op % 10) {
        case 0:
        case 1:
        case 2: {
            const char c = pick(in);
            r = m.typeChar(c);
            if (r.refused) {
                check(!r.changed && m.caret() == caretBefore);
            } else {
                // One key fills at most one position.
                check(filledPositions(before, m.editText()) <= 1);
            }
            break;
        }
        case 3:
            r = m.deleteForward();
            check(filledPositions(before, m.editText()) == 0);
            break;
        case 4:
            r = m.backspace();
            check(filledPositions(before, m.editText()) == 0);
            if (!selBefore) {
                check(m.caret() <= caretBefore);
            }
            break;
        case 5:
            m.move(static_cast<MaskModel::Move>(in.byte() % 4), (op & 0x80) != 0);
            break;
        case 6:
            // Signed bytes reach from -128 to 127, past both ends of the field, which exercises
            // the clamping.
            m.setSelection(static_cast<int8_t>(in.byte()), static_cast<int8_t>(in.byte()));
            break;
        case 7:
            r = m.paste(pickString(in));
            break;
        case 8:
            r = m.setText(pickString(in));
            break;
        case 9: {
            // Setting the text to what is shown, or to the field's Text,
            // is no change at all.
            r = m.setText(m.editText());
            check(!r.changed);
            r = m.setText(m.text());
            check(!r.changed);
            break;
        }
        }
        check(r.changed == (m.editText() != before));
        // Only the typing operations, 0 to 2, may refuse.
        check(!r.refused || op % 10 < 3);
        checkInvariants(m, shape);
    }
}

// Any mask string: the parser must cope, and the field keep its shape.
void runAnyMask(Reader &in)
{
    const std::string mask = in.bytes(in.byte() % 24);
    MaskModel m(mask);
    const std::string initial = m.editText();
    // Each shown position uses up at least one mask byte, and an escaped literal two.
    check(static_cast<size_t>(m.length()) <= mask.size());
    // With no independent template for a random mask, this compares literals with the initial text
    // and asks the model itself which characters it accepts.
    auto shapeKept = [&] {
        check(m.editText().size() == initial.size());
        for (int i = 0; i < m.length(); ++i) {
            const char c = m.editText()[static_cast<size_t>(i)];
            if (m.isLiteral(i)) {
                check(c == initial[static_cast<size_t>(i)]);
            } else {
                // The blank is tested apart because a random mask may name one that the position
                // would not accept.
                check(c == m.blank() || m.accepts(i, c));
            }
        }
        check(m.caret() >= 0 && m.caret() <= m.length());
    };
    for (int steps = 0; steps < 64 && !in.empty(); ++steps) {
        const std::string before = m.editText();
        MaskModel::Outcome r;
        switch (in.byte() % 5) {
        case 0:
            r = m.typeChar(pick(in));
            break;
        case 1:
            r = m.backspace();
            break;
        case 2:
            m.setSelection(in.byte() % 32, in.byte() % 32);
            break;
        case 3:
            r = m.paste(pickString(in));
            break;
        case 4:
            r = m.setText(pickString(in));
            // Must hold even when Text drops the literals. As it changes nothing, the check below
            // still measures the first setText.
            check(!m.setText(m.text()).changed);
            break;
        }
        check(r.changed == (m.editText() != before));
        shapeKept();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    Reader in(data + 1, size - 1);
    // Tested before the single bit, which 3 also has set; even first bytes get the hour mask.
    if ((data[0] & 3) == 3) {
        runAnyMask(in);
    } else if (data[0] & 1) {
        run("#99d99m99s;1;0", "#99d99m99s", in);
    } else {
        run("99h99m99s;1;0", "99h99m99s", in);
    }
    return 0;
}
