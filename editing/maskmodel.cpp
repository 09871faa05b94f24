// MaskModel: parsing the mask string and every editing operation on the field.
#include "editing/maskmodel.h"

#include <algorithm>

MaskModel::MaskModel(std::string_view mask)
{
    setMask(mask);
}

MaskModel::Outcome MaskModel::setMask(std::string_view mask)
{
    const std::string old = m_shown;

    m_mask.assign(mask);
    m_slots.clear();
    m_blank = '_';
    m_keepLiterals = true;
    m_signPosition = -1;

    std::size_t i = 0;
    for (; i < mask.size() && mask[i] != ';'; ++i) {
        const char c = mask[i];
        if (c == '\\' && i + 1 < mask.size()) {
            m_slots.push_back({'L', mask[++i]});
        } else if (c == '9' || c == '0') {
            m_slots.push_back({'9', 0});
        } else if (c == '#') {
            m_slots.push_back({'#', 0});
        } else {
            m_slots.push_back({'L', c});
        }
    }
    if (i < mask.size()) { // second section
        std::size_t end = mask.find(';', i + 1);
        std::string_view keep
            = mask.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1);
        m_keepLiterals = keep != "0";
        if (end != std::string_view::npos && end + 1 < mask.size()) {
            m_blank = mask[end + 1];
        }
    }

    m_shown.clear();
    for (const Slot &s : m_slots) {
        m_shown.push_back(s.kind == 'L' ? s.literal : m_blank);
    }
    m_caret = m_anchor = 0;
    return outcomeSince(old);
}

MaskModel::Outcome MaskModel::setSignPosition(int pos)
{
    const std::string old = m_shown;
    m_signPosition = pos;
    return outcomeSince(old);
}

MaskModel::Outcome MaskModel::outcomeSince(const std::string &old)
{
    // Anything but '-' on the sign shows '+': a digit, a space or an empty
    // position there means north.
    if (m_signPosition >= 0 && m_signPosition < length() && !isLiteral(m_signPosition)
        && m_shown[m_signPosition] != '-') {
        m_shown[m_signPosition] = '+';
    }
    return {m_shown != old, false};
}

bool MaskModel::isLiteral(int pos) const
{
    return pos >= 0 && pos < length() && m_slots[pos].kind == 'L';
}

bool MaskModel::accepts(int pos, char c) const
{
    if (pos < 0 || pos >= length()) {
        return false;
    }
    const bool digit = c >= '0' && c <= '9';
    switch (m_slots[pos].kind) {
    case '9':
        return digit;
    case '#':
        return digit || c == ' ' || c == '+' || c == '-';
    default:
        return false;
    }
}

std::string MaskModel::text() const
{
    if (m_keepLiterals) {
        return m_shown;
    }
    std::string t;
    for (int i = 0; i < length(); ++i) {
        if (!isLiteral(i)) {
            t.push_back(m_shown[i]);
        }
    }
    return t;
}

int MaskModel::clamp(int pos) const
{
    return std::clamp(pos, 0, length());
}

void MaskModel::setCaret(int pos)
{
    m_caret = m_anchor = clamp(pos);
}

void MaskModel::setSelection(int anchor, int caret)
{
    m_anchor = clamp(anchor);
    m_caret = clamp(caret);
}

void MaskModel::selectAll()
{
    m_anchor = 0;
    m_caret = length();
}

void MaskModel::move(Move m, bool extend)
{
    int to = m_caret;
    switch (m) {
    case Move::Left:
        to = (!extend && hasSelection()) ? selectionStart() : m_caret - 1;
        break;
    case Move::Right:
        to = (!extend && hasSelection()) ? selectionEnd() : m_caret + 1;
        break;
    case Move::Home:
        to = 0;
        break;
    case Move::End:
        to = length();
        break;
    }
    m_caret = clamp(to);
    if (!extend) {
        m_anchor = m_caret;
    }
}

int MaskModel::nextEditable(int from) const
{
    for (int i = std::max(from, 0); i < length(); ++i) {
        if (!isLiteral(i)) {
            return i;
        }
    }
    return -1;
}

int MaskModel::previousEditable(int before) const
{
    for (int i = std::min(before, length()) - 1; i >= 0; --i) {
        if (!isLiteral(i)) {
            return i;
        }
    }
    return -1;
}

void MaskModel::emptyRange(int from, int to)
{
    for (int i = clamp(from); i < clamp(to); ++i) {
        if (!isLiteral(i)) {
            m_shown[i] = m_blank;
        }
    }
}

int MaskModel::fill(int pos, std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && pos < length()) {
        const char c = s[i];
        if (isLiteral(pos)) {
            // A literal the text leaves out is supplied, and the character
            // goes on to the next position.
            if (c == m_slots[pos].literal) {
                ++i;
            }
        } else {
            m_shown[pos] = accepts(pos, c) ? c : m_blank;
            ++i;
        }
        ++pos;
    }
    return pos;
}

MaskModel::Outcome MaskModel::typeChar(char c)
{
    const int from = hasSelection() ? selectionStart() : m_caret;
    const int target = nextEditable(from);
    if (target >= 0 && accepts(target, c)) {
        const std::string old = m_shown;
        emptyRange(selectionStart(), selectionEnd());
        m_shown[target] = c;
        const int next = nextEditable(target + 1);
        setCaret(next < 0 ? length() : next);
        return outcomeSince(old);
    }

    // The literal that closes the caret's group jumps the caret past it.
    int k = from;
    while (k < length() && !isLiteral(k)) {
        ++k;
    }
    for (; k < length() && isLiteral(k); ++k) {
        if (m_slots[k].literal == c) {
            setCaret(k + 1);
            return {false, false};
        }
    }
    return {false, true};
}

MaskModel::Outcome MaskModel::deleteSelection()
{
    const std::string old = m_shown;
    emptyRange(selectionStart(), selectionEnd());
    setCaret(selectionStart());
    return outcomeSince(old);
}

MaskModel::Outcome MaskModel::deleteForward()
{
    if (hasSelection()) {
        return deleteSelection();
    }
    const std::string old = m_shown;
    emptyRange(m_caret, m_caret + 1);
    return outcomeSince(old);
}

MaskModel::Outcome MaskModel::backspace()
{
    if (hasSelection()) {
        return deleteSelection();
    }
    const int p = previousEditable(m_caret);
    if (p < 0) {
        return {};
    }
    const std::string old = m_shown;
    m_shown[p] = m_blank;
    setCaret(p);
    return outcomeSince(old);
}

MaskModel::Outcome MaskModel::paste(std::string_view pasted)
{
    const std::string old = m_shown;
    const std::string s(pasted); // may be a view of the shown text itself
    const int from = selectionStart();
    emptyRange(from, selectionEnd());
    const int end = fill(from, s);
    if (end > from) {
        const int next = nextEditable(end);
        setCaret(next < 0 ? length() : next);
    } else {
        setCaret(from);
    }
    return outcomeSince(old);
}

MaskModel::Outcome MaskModel::setText(std::string_view newText)
{
    const std::string old = m_shown;
    const std::string s(newText); // may be a view of the shown text itself
    emptyRange(0, length());
    if (m_keepLiterals) {
        fill(0, s);
    } else {
        std::size_t i = 0;
        for (int pos = 0; pos < length() && i < s.size(); ++pos) {
            if (!isLiteral(pos)) {
                m_shown[pos] = accepts(pos, s[i]) ? s[i] : m_blank;
                ++i;
            }
        }
    }
    setCaret(m_caret);
    return outcomeSince(old);
}
