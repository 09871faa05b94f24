// MaskModel: parsing the mask string and every editing operation on the field.
#include "editing/maskmodel.h"

#include <algorithm>

MaskModel::MaskModel(std::string_view mask)
{
    setMask(mask);
}

MaskModel::Outcome MaskModel::setMask(std::string_view mask)
{
    const std::string old = shown_;

    mask_.assign(mask);
    slots_.clear();
    blank_ = '_';
    keepLiterals_ = true;

    std::size_t i = 0;
    for (; i < mask.size() && mask[i] != ';'; ++i) {
        const char c = mask[i];
        if (c == '\\' && i + 1 < mask.size()) {
            slots_.push_back({'L', mask[++i]});
        } else if (c == '9' || c == '0') {
            slots_.push_back({'9', 0});
        } else if (c == '#') {
            slots_.push_back({'#', 0});
        } else {
            slots_.push_back({'L', c});
        }
    }
    if (i < mask.size()) { // second section
        std::size_t end = mask.find(';', i + 1);
        std::string_view keep = mask.substr(i + 1, end == std::string_view::npos
                                                       ? std::string_view::npos
                                                       : end - i - 1);
        keepLiterals_ = keep != "0";
        if (end != std::string_view::npos && end + 1 < mask.size()) {
            blank_ = mask[end + 1];
        }
    }

    shown_.clear();
    for (const Slot &s : slots_) {
        shown_.push_back(s.kind == 'L' ? s.literal : blank_);
    }
    caret_ = anchor_ = 0;
    return {shown_ != old, false};
}

bool MaskModel::isLiteral(int pos) const
{
    return pos >= 0 && pos < length() && slots_[pos].kind == 'L';
}

bool MaskModel::accepts(int pos, char c) const
{
    if (pos < 0 || pos >= length()) {
        return false;
    }
    const bool digit = c >= '0' && c <= '9';
    switch (slots_[pos].kind) {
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
    if (keepLiterals_) {
        return shown_;
    }
    std::string t;
    for (int i = 0; i < length(); ++i) {
        if (!isLiteral(i)) {
            t.push_back(shown_[i]);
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
    caret_ = anchor_ = clamp(pos);
}

void MaskModel::setSelection(int anchor, int caret)
{
    anchor_ = clamp(anchor);
    caret_ = clamp(caret);
}

void MaskModel::selectAll()
{
    anchor_ = 0;
    caret_ = length();
}

void MaskModel::move(Move m, bool extend)
{
    int to = caret_;
    switch (m) {
    case Move::Left:
        to = (!extend && hasSelection()) ? selectionStart() : caret_ - 1;
        break;
    case Move::Right:
        to = (!extend && hasSelection()) ? selectionEnd() : caret_ + 1;
        break;
    case Move::Home:
        to = 0;
        break;
    case Move::End:
        to = length();
        break;
    }
    caret_ = clamp(to);
    if (!extend) {
        anchor_ = caret_;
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
            shown_[i] = blank_;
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
            if (c == slots_[pos].literal) {
                ++i;
            }
        } else {
            shown_[pos] = accepts(pos, c) ? c : blank_;
            ++i;
        }
        ++pos;
    }
    return pos;
}

MaskModel::Outcome MaskModel::typeChar(char c)
{
    const int from = hasSelection() ? selectionStart() : caret_;
    const int target = nextEditable(from);
    if (target >= 0 && accepts(target, c)) {
        const std::string old = shown_;
        emptyRange(selectionStart(), selectionEnd());
        shown_[target] = c;
        const int next = nextEditable(target + 1);
        setCaret(next < 0 ? length() : next);
        return {shown_ != old, false};
    }

    // The literal that closes the caret's group jumps the caret past it.
    int k = from;
    while (k < length() && !isLiteral(k)) {
        ++k;
    }
    for (; k < length() && isLiteral(k); ++k) {
        if (slots_[k].literal == c) {
            setCaret(k + 1);
            return {false, false};
        }
    }
    return {false, true};
}

MaskModel::Outcome MaskModel::deleteSelection()
{
    const std::string old = shown_;
    emptyRange(selectionStart(), selectionEnd());
    setCaret(selectionStart());
    return {shown_ != old, false};
}

MaskModel::Outcome MaskModel::deleteForward()
{
    if (hasSelection()) {
        return deleteSelection();
    }
    const std::string old = shown_;
    emptyRange(caret_, caret_ + 1);
    return {shown_ != old, false};
}

MaskModel::Outcome MaskModel::backspace()
{
    if (hasSelection()) {
        return deleteSelection();
    }
    const int p = previousEditable(caret_);
    if (p < 0) {
        return {};
    }
    const std::string old = shown_;
    shown_[p] = blank_;
    setCaret(p);
    return {shown_ != old, false};
}

MaskModel::Outcome MaskModel::paste(std::string_view pasted)
{
    const std::string old = shown_;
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
    return {shown_ != old, false};
}

MaskModel::Outcome MaskModel::setText(std::string_view newText)
{
    const std::string old = shown_;
    const std::string s(newText); // may be a view of the shown text itself
    emptyRange(0, length());
    if (keepLiterals_) {
        fill(0, s);
    } else {
        std::size_t i = 0;
        for (int pos = 0; pos < length() && i < s.size(); ++pos) {
            if (!isLiteral(pos)) {
                shown_[pos] = accepts(pos, s[i]) ? s[i] : blank_;
                ++i;
            }
        }
    }
    setCaret(caret_);
    return {shown_ != old, false};
}
