#pragma once

// MaskModel: the editing rules of a masked edit field, without Qt.

#include <string>
#include <string_view>
#include <vector>

// The editing rules of a masked edit field, free of any toolkit.
//
// A mask string has up to three sections separated by ";":
//   template ; literals-in-Text ; blank character
// e.g. "99h99m99s;1;0". Template characters:
//   "9", "0"  a digit position;
//   "#"       a digit, space, "+" or "-" position;
//   "\x"      the literal x (so that "9", "#", ";" ... can be literals);
//   anything else is a literal shown in place.
// Every position is optional: an empty position shows the blank character
// (third section, "_" when missing). The second section "0" makes text()
// leave the literals out; anything else (the default) keeps them.
//
// The shown text always has the template's length with every literal in
// place, and every editable position holds a character that it accepts or
// the blank character. Positions run from 0 to length() - 1; the caret and
// the selection ends are boundaries between characters, 0 to length().
//
// Every editing operation returns an Outcome: `changed` is true exactly
// when the shown text differs from what it was before the call, `refused`
// when a typed key was not accepted (the field answers it with a beep).
// Characters are single bytes; a byte that no position accepts and that is
// no literal (e.g. '\0') stands for any foreign character.
class MaskModel
{
public:
    struct Outcome
    {
        bool changed = false;
        bool refused = false;
    };

    enum class Move { Left, Right, Home, End };

    MaskModel() = default;
    explicit MaskModel(std::string_view mask);

    // Replaces the mask; the field is then all empty positions with the
    // literals in place, caret at 0, no selection.
    Outcome setMask(std::string_view mask);
    const std::string &mask() const { return m_mask; }

    int length() const { return static_cast<int>(m_shown.size()); }
    bool isLiteral(int pos) const;
    // Whether the editable position `pos` takes `c` (false for literals).
    bool accepts(int pos, char c) const;
    char blank() const { return m_blank; }
    bool textIncludesLiterals() const { return m_keepLiterals; }

    // The sign rule: from now on the '#' position `pos` shows '-' or '+',
    // never anything else; whatever an edit leaves there other than '-'
    // becomes '+' before the edit's Outcome is measured. Applies at once;
    // -1 turns it off, and so does setMask().
    Outcome setSignPosition(int pos);
    int signPosition() const { return m_signPosition; }

    // The shown text (EditText).
    const std::string &editText() const { return m_shown; }
    // The field's Text: the shown text, without the literals when the
    // mask's second section is "0".
    std::string text() const;

    int caret() const { return m_caret; }
    int anchor() const { return m_anchor; }
    bool hasSelection() const { return m_anchor != m_caret; }
    int selectionStart() const { return m_anchor < m_caret ? m_anchor : m_caret; }
    int selectionEnd() const { return m_anchor < m_caret ? m_caret : m_anchor; }

    // Caret and selection; out-of-range values are clamped to 0..length().
    void setCaret(int pos);
    void setSelection(int anchor, int caret);
    void selectAll();
    // Caret keys; with `extend` the anchor stays (shift-selection).
    void move(Move m, bool extend);

    // A typed key: overwrites the position under the caret (or, with a
    // selection, empties the selection and enters the key at its first
    // editable position), then moves the caret to the next editable
    // position, skipping literals (to the end when there is none).
    // A key that position refuses changes nothing and is refused, except
    // the literal that closes the caret's group of editable positions,
    // which moves the caret to just after that literal.
    Outcome typeChar(char c);
    // Delete: empties the selection, or the position under the caret.
    Outcome deleteForward();
    // Backspace: empties the selection, or the nearest editable position
    // before the caret and moves the caret there.
    Outcome backspace();
    // Empties the editable positions of the selection (cut, Delete).
    Outcome deleteSelection();
    // Empties the selection, then enters `s` from the selection start (or
    // the caret), one position per character, up to the end of the field:
    // a literal that `s` does not carry is supplied, a character that its
    // position refuses becomes the blank character. The caret ends on the
    // next editable position after the last one written.
    Outcome paste(std::string_view s);
    // Sets the field's Text. With literals kept in Text this is a paste of
    // `s` over the whole field, so "000000" fills "99h99m99s" as 00h00m00s;
    // otherwise the characters of `s` go to the editable positions in
    // order. Positions that `s` does not reach are emptied. The caret stays
    // where it was; the selection is dropped.
    Outcome setText(std::string_view s);

private:
    struct Slot
    {
        char kind; // '9' digit, '#' digit/space/sign, 'L' literal
        char literal;
    };

    int nextEditable(int from) const; // first editable >= from, or -1
    int previousEditable(int before) const; // last editable < before, or -1
    int clamp(int pos) const;
    void emptyRange(int from, int to);
    // Writes `s` from `pos` by the paste rules; returns the boundary after
    // the last position written.
    int fill(int pos, std::string_view s);
    // Applies the sign rule, then compares the shown text with `old`.
    Outcome outcomeSince(const std::string &old);

    std::string m_mask;
    std::vector<Slot> m_slots;
    std::string m_shown;
    char m_blank = '_';
    bool m_keepLiterals = true;
    int m_caret = 0;
    int m_anchor = 0;
    int m_signPosition = -1;
};
