// MaskModel's editing rules, as scripts of keys on the entry masks, whole seconds and fine.
#include "editing/maskmodel.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// After the first semicolon, 1 makes the field's text include its literals, where 0 leaves them
// out; the last part is the character an empty position shows. The digits sit at 0, 1, 3, 4, 6 and
// 7, the literals at 2, 5 and 8, so the caret runs from 0 to 9.
constexpr const char *RA = "99h99m99s;1;0";
// The '#' takes a digit, a plus, a minus or a space and shifts the rest by one: literals at 3, 6
// and 9, caret from 0 to 10.
constexpr const char *DEC = "#99d99m99s;1;0";
// The fine fields: decimals on the seconds.
constexpr const char *FINE_RA = "99h99m99.999s;1;0";
// Here the point is the literal at 9 and the closing "s" the one at 12; in FINE_RA the point is at
// 8, with three decimals behind it.
constexpr const char *FINE_DEC = "#99d99m99.99s;1;0";

// One step of a script:
//   "t:KEYS"  type each key        "bs" Backspace    "del" Delete
//   "L" "R" "H" "E"   Left, Right, Home, End; "sL" ... with Shift
//   "c:N"     caret to N           "sel:A,C" anchor A, caret C
//   "all"     select all           "p:TEXT" paste    "s:TEXT" set Text
struct Case : NamedCase
{
    const char *mask;
    const char *start; // set as Text before the script ("" keeps the empty field)
    std::vector<std::string> script;
    const char *shown;
    int caret;
    int anchor; // -1: no selection (anchor == caret)
    // Outcomes of the script that report a change. One typed key gives one Outcome, while a paste
    // or the deletion of a whole selection gives one for all its positions.
    int changes;
    // Keys the field turned down. Caret steps return nothing to the tally, and a Backspace at the
    // start or a Delete on a literal counts neither as a change nor as a refusal.
    int refusals;
};

// Sums the Outcomes of a script, so a case can check how often the model reported something as
// well as the final text.
struct Tally
{
    int changes = 0;
    int refusals = 0;
    void add(MaskModel::Outcome r)
    {
        changes += r.changed ? 1 : 0;
        refusals += r.refused ? 1 : 0;
    }
};

// Plays one step on the model. The result of an editing call goes into the tally; caret and
// selection steps leave it alone. The rfind(x, 0) == 0 tests ask whether the step starts with x,
// and since no prefix begins another one, their order is free.
void runStep(MaskModel &m, const std::string &step, Tally &tally)
{
    using Move = MaskModel::Move;
    // The argument is all that follows the first colon, so it may itself hold colons or be empty,
    // as in "p:". A step without a colon gets an empty argument.
    const std::string arg = step.find(':') == std::string::npos ? "" : step.substr(step.find(':') + 1);
    if (step.rfind("t:", 0) == 0) {
        for (char c : arg) {
            // A digit on a literal lands on the next digit position: '5' at caret 2 goes to 3 and
            // leaves the caret at 4. Filling the last digit of a group also passes the literal
            // behind it. A literal's own character jumps past the next literal ahead: in "1h2" the
            // 'h' moves the caret from 1 to 3 and the '2' lands there, giving 10h20m00s. An 'm'
            // typed at 0 is refused, because 'h' comes first.
            tally.add(m.typeChar(c));
        }
    } else if (step == "bs") {
        // Backspace steps over a literal to the digit before it: from caret 3 it empties position
        // 1 and stays there, 12h becoming 10h. With a selection it empties that and puts the caret
        // at its start.
        tally.add(m.backspace());
    } else if (step == "del") {
        // Delete empties the position under the caret without moving the caret or closing the gap,
        // which is why the script that clears both hour digits needs an "R" between its two
        // deletes.
        tally.add(m.deleteForward());
    } else if (step == "L" || step == "sL") {
        // With Shift the anchor stays and the selection grows. Without it, a selection collapses
        // to its near end with no further step: from anchor 6 and caret 2, Left gives 2 and Right
        // gives 6.
        m.move(Move::Left, step[0] == 's');
    } else if (step == "R" || step == "sR") {
        m.move(Move::Right, step[0] == 's');
    } else if (step == "H" || step == "sH") {
        m.move(Move::Home, step[0] == 's');
    } else if (step == "E" || step == "sE") {
        m.move(Move::End, step[0] == 's');
    } else if (step.rfind("c:", 0) == 0) {
        m.setCaret(std::stoi(arg));
    } else if (step.rfind("sel:", 0) == 0) {
        // std::stoi stops at the comma, so the first call reads the anchor and the second the
        // caret. Values out of range are passed on as they are: "sel:-4,99" ends as anchor 0 and
        // caret 9 on the RA mask.
        m.setSelection(std::stoi(arg), std::stoi(arg.substr(arg.find(',') + 1)));
    } else if (step == "all") {
        m.selectAll();
    } else if (step.rfind("p:", 0) == 0) {
        // A paste fills from the caret and supplies literals the text lacks; a character that
        // doesn't fit a position empties it. "12m34" on an empty RA field: 1 and 2 fill the hours,
        // 'h' is supplied, 'm' leaves a 0 at position 3, 3 goes to 4, the mask's own 'm' is
        // supplied and 4 goes to 6. The result is 12h03m40s with the caret at 7.
        tally.add(m.paste(arg));
    } else if (step.rfind("s:", 0) == 0) {
        // Unlike a paste, this fills from position 0, empties what the text doesn't reach and
        // leaves the caret where it is, dropping the selection: "12" over 987654 shows 12h00m00s.
        tally.add(m.setText(arg));
    } else {
        // FAIL returns from the function, which is why runStep returns void. The calling loop
        // still goes on with the next step.
        FAIL() << "bad step " << step;
    }
}

class MaskScript : public ::testing::TestWithParam<Case>
{
};

// Runs one script on a fresh model and compares the end state, so a row with several steps checks
// their combined effect and the sum of their Outcomes.
TEST_P(MaskScript, ShowsTextCaretAndCounts)
{
    const Case &c = GetParam();
    MaskModel m(c.mask);
    // An empty start skips setText altogether, so those cases begin with the field just as the
    // constructor left it.
    if (*c.start) {
        // The Outcome is dropped on purpose, as the counts cover the script alone. The caret stays
        // at 0, where the scripts expect to begin.
        m.setText(c.start);
    }
    Tally tally;
    for (const std::string &step : c.script) {
        runStep(m, step, tally);
    }
    EXPECT_EQ(m.editText(), c.shown);
    EXPECT_EQ(m.caret(), c.caret);
    // The model reports an anchor equal to the caret when nothing is selected, so -1 in the table
    // is replaced by the expected caret.
    EXPECT_EQ(m.anchor(), c.anchor < 0 ? c.caret : c.anchor);
    EXPECT_EQ(tally.changes, c.changes);
    EXPECT_EQ(tally.refusals, c.refusals);
}

// In dec_type_negative the '-' and the six digits each change the field, which makes 7 changes,
// and the last digit carries the caret past the "s" to 10. Typing '7' over the selection from 0 to
// 5 empties positions 0 to 4, then writes at 0: 70h00m56s, one change, caret 1. An equal digit
// changes nothing but still moves the caret. The foreign character is a NUL, built as
// std::string(1, '\0') because a plain string literal would end there; it leaves a 0, and the 9
// follows it.
const Case cases[] = {
    // Typing and the literals.
    {"ra_type_all_digits", RA, "", {"t:123456"}, "12h34m56s", 9, -1, 6, 0},
    {"ra_type_same_digit_is_no_change", RA, "123456", {"t:1"}, "12h34m56s", 1, -1, 0, 0},
    {"ra_type_on_literal_goes_to_next_digit", RA, "", {"c:2", "t:5"}, "00h50m00s", 4, -1, 1, 0},
    {"ra_literal_jump", RA, "", {"t:1h2"}, "10h20m00s", 4, -1, 2, 0},
    {"ra_literal_jump_from_literal", RA, "", {"c:2", "t:h"}, "00h00m00s", 3, -1, 0, 0},
    {"ra_literal_jump_to_end", RA, "", {"c:6", "t:s"}, "00h00m00s", 9, -1, 0, 0},
    {"ra_later_literal_refused", RA, "", {"t:m"}, "00h00m00s", 0, -1, 0, 1},
    {"ra_letter_refused", RA, "123456", {"c:1", "t:x"}, "12h34m56s", 1, -1, 0, 1},
    {"ra_sign_refused", RA, "", {"t:+- "}, "00h00m00s", 0, -1, 0, 3},
    {"ra_type_at_end_refused", RA, "", {"E", "t:1s"}, "00h00m00s", 9, -1, 0, 2},
    {"ra_type_after_last_digit_refused", RA, "", {"c:8", "t:1"}, "00h00m00s", 8, -1, 0, 1},
    {"ra_last_digit_moves_to_end", RA, "", {"c:7", "t:9"}, "00h00m09s", 9, -1, 1, 0},
    {"ra_type_over_selection", RA, "123456", {"sel:0,5", "t:7"}, "70h00m56s", 1, -1, 1, 0},
    {"ra_type_over_backward_selection", RA, "123456", {"sel:5,0", "t:7"}, "70h00m56s", 1, -1, 1, 0},
    {"ra_refused_key_keeps_selection", RA, "123456", {"sel:0,5", "t:x"}, "12h34m56s", 5, 0, 0, 1},
    {"ra_literal_jump_drops_selection", RA, "123456", {"sel:0,1", "t:h"}, "12h34m56s", 3, -1, 0, 0},
    {"dec_type_negative", DEC, "+000000", {"t:-123456"}, "-12d34m56s", 10, -1, 7, 0},
    {"dec_sign_takes_space", DEC, "+123456", {"t: "}, " 12d34m56s", 1, -1, 1, 0},
    {"dec_sign_takes_digit", DEC, "+123456", {"t:5"}, "512d34m56s", 1, -1, 1, 0},
    {"dec_sign_takes_plus", DEC, "-123456", {"t:+"}, "+12d34m56s", 1, -1, 1, 0},
    {"dec_digit_refuses_sign", DEC, "+000000", {"c:1", "t:-+ "}, "+00d00m00s", 1, -1, 0, 3},
    {"dec_literal_jump_from_sign", DEC, "", {"t:d"}, "000d00m00s", 4, -1, 0, 0},

    // Delete and Backspace.
    {"ra_backspace_hour_digits", RA, "123456", {"c:2", "bs", "bs"}, "00h34m56s", 0, -1, 2, 0},
    {"ra_delete_hour_digits", RA, "123456", {"del", "R", "del"}, "00h34m56s", 1, -1, 2, 0},
    {"ra_delete_selected_hour_digits", RA, "123456", {"sel:0,2", "del"}, "00h34m56s", 0, -1, 1, 0},
    {"ra_backspace_selection", RA, "123456", {"sel:2,7", "bs"}, "12h00m06s", 2, -1, 1, 0},
    {"ra_backspace_skips_literal", RA, "123456", {"c:3", "bs"}, "10h34m56s", 1, -1, 1, 0},
    {"ra_backspace_at_start", RA, "123456", {"bs"}, "12h34m56s", 0, -1, 0, 0},
    {"ra_backspace_empty_digit_no_change", RA, "", {"c:1", "bs"}, "00h00m00s", 0, -1, 0, 0},
    {"ra_delete_on_literal", RA, "123456", {"c:2", "del"}, "12h34m56s", 2, -1, 0, 0},
    {"ra_delete_at_end", RA, "123456", {"E", "del"}, "12h34m56s", 9, -1, 0, 0},
    {"dec_empty_sign", DEC, "-123456", {"del"}, "012d34m56s", 0, -1, 1, 0},
    {"dec_backspace_sign", DEC, "-123456", {"c:1", "bs"}, "012d34m56s", 0, -1, 1, 0},
    {"dec_select_all_delete", DEC, "-123456", {"all", "del"}, "000d00m00s", 0, -1, 1, 0},

    // Caret keys.
    {"ra_right_and_left", RA, "", {"R", "R", "R", "L"}, "00h00m00s", 2, -1, 0, 0},
    {"ra_left_at_start_stays", RA, "", {"L"}, "00h00m00s", 0, -1, 0, 0},
    {"ra_right_at_end_stays", RA, "", {"E", "R"}, "00h00m00s", 9, -1, 0, 0},
    {"ra_shift_right_selects", RA, "", {"c:1", "sR", "sR"}, "00h00m00s", 3, 1, 0, 0},
    {"ra_shift_home_selects_back", RA, "", {"c:4", "sH"}, "00h00m00s", 0, 4, 0, 0},
    {"ra_left_collapses_to_start", RA, "", {"sel:6,2", "L"}, "00h00m00s", 2, -1, 0, 0},
    {"ra_right_collapses_to_end", RA, "", {"sel:6,2", "R"}, "00h00m00s", 6, -1, 0, 0},
    {"ra_shift_selection_then_type", RA, "123456", {"sR", "sR", "t:7"}, "70h34m56s", 1, -1, 1, 0},
    {"ra_shift_end_then_delete", RA, "123456", {"c:3", "sE", "del"}, "12h00m00s", 3, -1, 1, 0},
    {"ra_selection_clamped", RA, "", {"sel:-4,99"}, "00h00m00s", 9, 0, 0, 0},

    // Paste.
    {"ra_paste_whole_text", RA, "", {"all", "p:12h34m56s"}, "12h34m56s", 9, -1, 1, 0},
    {"ra_paste_supplies_literals", RA, "", {"p:123456"}, "12h34m56s", 9, -1, 1, 0},
    {"ra_paste_refused_char_becomes_zero", RA, "987654", {"p:1x3456"}, "10h34m56s", 9, -1, 1, 0},
    {"ra_paste_wrong_literal", RA, "", {"p:12m34"}, "12h03m40s", 7, -1, 1, 0},
    {"ra_paste_stops_at_end", RA, "", {"c:6", "p:12345"}, "00h00m12s", 9, -1, 1, 0},
    {"ra_paste_into_selection", RA, "123456", {"sel:0,5", "p:9"}, "90h00m56s", 1, -1, 1, 0},
    {"ra_paste_empty_empties_selection", RA, "123456", {"sel:3,5", "p:"}, "12h00m56s", 3, -1, 1, 0},
    {"ra_paste_same_digits_no_change", RA, "123456", {"p:12"}, "12h34m56s", 3, -1, 0, 0},
    {"ra_paste_foreign_char", RA, "123456", {"p:" + std::string(1, '\0') + "9"}, "09h34m56s", 3, -1, 1, 0},
    {"dec_paste_negative", DEC, "", {"all", "p:-12d34m56s"}, "-12d34m56s", 10, -1, 1, 0},
    {"dec_paste_letter_on_sign", DEC, "-123456", {"p:x"}, "012d34m56s", 1, -1, 1, 0},

    // Setting Text.
    {"ra_set_zeros_is_no_change", RA, "", {"s:000000"}, "00h00m00s", 0, -1, 0, 0},
    {"ra_set_digits", RA, "", {"s:123456"}, "12h34m56s", 0, -1, 1, 0},
    {"ra_set_same_text", RA, "123456", {"s:12h34m56s", "s:123456"}, "12h34m56s", 0, -1, 0, 0},
    {"ra_set_short_empties_rest", RA, "987654", {"s:12"}, "12h00m00s", 0, -1, 1, 0},
    {"ra_set_long_is_cut", RA, "", {"s:1234567890"}, "12h34m56s", 0, -1, 1, 0},
    {"ra_set_empty", RA, "987654", {"s:"}, "00h00m00s", 0, -1, 1, 0},
    {"ra_set_keeps_caret_drops_selection", RA, "", {"sel:1,4", "s:123456"}, "12h34m56s", 4, -1, 1, 0},
    {"dec_set_plus_zeros", DEC, "", {"s:+000000"}, "+00d00m00s", 0, -1, 1, 0},
    {"dec_set_refused_sign", DEC, "", {"s:x123456"}, "012d34m56s", 0, -1, 1, 0},
};

// googletest wants the names from caseName to be unique within the suite and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fields, MaskScript, ::testing::ValuesIn(cases), caseName);

TEST(MaskModel, EmptyFieldShowsLiteralsAndBlanks)
{
    EXPECT_EQ(MaskModel(RA).editText(), "00h00m00s");
    // An empty sign position shows the blank like any other, so without the sign rule the field
    // starts with three zeros.
    EXPECT_EQ(MaskModel(DEC).editText(), "000d00m00s");
    EXPECT_EQ(MaskModel("99-99").editText(), "__-__"); // default blank
    EXPECT_EQ(MaskModel().editText(), "");
}

TEST(MaskModel, PositionsOfTheTwoMasks)
{
    const MaskModel dec(DEC);
    ASSERT_EQ(dec.length(), 10);
    for (int i : {3, 6, 9}) {
        EXPECT_TRUE(dec.isLiteral(i)) << i;
    }
    EXPECT_TRUE(dec.accepts(0, '-'));
    EXPECT_TRUE(dec.accepts(0, ' '));
    EXPECT_FALSE(dec.accepts(1, '-'));
    // A literal position accepts nothing, not even its own character; jumping to a literal is the
    // work of typeChar.
    EXPECT_FALSE(dec.accepts(3, 'd'));
    // Position 10 is one past the end, and the answer there is a plain false.
    EXPECT_FALSE(dec.accepts(10, '1'));
    EXPECT_EQ(dec.blank(), '0');
    EXPECT_TRUE(dec.textIncludesLiterals());
}

// "Changed" compares the shown text before and after. Setting the same mask on an empty field is
// therefore no change, while doing so on a filled field empties it and is one.
TEST(MaskModel, SetMaskReportsChangeOfShownText)
{
    MaskModel m;
    EXPECT_TRUE(m.setMask(RA).changed);
    EXPECT_FALSE(m.setMask(RA).changed);
    m.setText("123456");
    // Moves the caret off the start, so that the check for 0 below proves that setMask resets it.
    m.setCaret(5);
    EXPECT_TRUE(m.setMask(RA).changed);
    EXPECT_EQ(m.editText(), "00h00m00s");
    EXPECT_EQ(m.caret(), 0);
}

TEST(MaskModel, TextWithoutLiterals)
{
    MaskModel m("99:99;0;_");
    EXPECT_FALSE(m.textIncludesLiterals());
    EXPECT_TRUE(m.setText("12").changed);
    EXPECT_EQ(m.editText(), "12:__");
    // Without literals the text still carries the blanks of the empty positions, which keeps its
    // characters in step with the mask.
    EXPECT_EQ(m.text(), "12__");
    m.setText("1234");
    EXPECT_EQ(m.editText(), "12:34");
    EXPECT_EQ(m.text(), "1234");
    // The literal-free text can be set back unchanged, as setText supplies the ':' itself.
    EXPECT_FALSE(m.setText(m.text()).changed);
}

TEST(MaskModel, EscapedTemplateCharacterIsLiteral)
{
    // After C++ unescaping the mask reads \99\#: a literal 9, a digit position and a literal '#'.
    // With the blank 0 this shows "90#".
    MaskModel m("\\99\\#;1;0");
    EXPECT_EQ(m.editText(), "90#");
    EXPECT_TRUE(m.isLiteral(0));
    EXPECT_FALSE(m.isLiteral(1));
    EXPECT_TRUE(m.isLiteral(2));
    m.setText("7");
    EXPECT_EQ(m.editText(), "97#"); // the literal "9" is supplied
}

// Found by fuzzing: setting (or pasting) the field's own shown text lost the
// text, since the source was emptied before it was read.
TEST(MaskModel, SetTextFromOwnShownTextIsNoChange)
{
    MaskModel m(DEC);
    m.setText("-123456");
    // The model's own text goes straight into the edit. A copy kept in a local variable would no
    // longer test emptying the text that is being read.
    const MaskModel::Outcome set = m.setText(m.editText());
    EXPECT_FALSE(set.changed);
    EXPECT_EQ(m.editText(), "-12d34m56s");
    m.selectAll();
    const MaskModel::Outcome pasted = m.paste(m.editText());
    EXPECT_FALSE(pasted.changed);
    EXPECT_EQ(m.editText(), "-12d34m56s");
}

// The sign rule of the declination field: anything but '-' on the sign
// shows '+', within the edit that put it there.
struct SignEdit : NamedCase
{
    const char *start;
    std::vector<std::string> script;
    const char *shown;
    int caret;
    int changes;
};

class SignRule : public ::testing::TestWithParam<SignEdit>
{
};

// The same scripts as above with the sign rule switched on. No edit here may count as refused,
// since the rule turns a character into '+' instead of rejecting it.
TEST_P(SignRule, AnythingButMinusShowsPlus)
{
    const SignEdit &e = GetParam();
    MaskModel m(DEC);
    // The rule is set before the start text, so a case with an empty start begins at +00d00m00s,
    // and setting "0450000" then changes the digits alone.
    m.setSignPosition(0);
    m.setText(e.start);
    m.setCaret(0);
    Tally tally;
    for (const std::string &step : e.script) {
        runStep(m, step, tally);
    }
    EXPECT_EQ(m.editText(), e.shown);
    EXPECT_EQ(m.caret(), e.caret);
    EXPECT_EQ(tally.changes, e.changes);
    EXPECT_EQ(tally.refusals, 0);
}

// In typed_from_the_sign the '5' falls on a '+' that stays '+', so it moves the caret without a
// change and the six digits behind it make the 6 changes. In set_text_without_sign the leading 0
// is used up by the sign position, leaving 45 for the degrees.
const SignEdit signEdits[] = {
    {"digit_on_minus", "-123456", {"t:7"}, "+12d34m56s", 1, 1},
    {"space_on_minus", "-123456", {"t: "}, "+12d34m56s", 1, 1},
    {"delete_minus", "-123456", {"del"}, "+12d34m56s", 0, 1},
    {"backspace_minus", "-123456", {"c:1", "bs"}, "+12d34m56s", 0, 1},
    {"paste_letter_on_minus", "-123456", {"p:x"}, "+12d34m56s", 1, 1},
    {"minus_on_plus", "+123456", {"t:-"}, "-12d34m56s", 1, 1},
    {"digit_on_plus_is_no_change", "+123456", {"t:7"}, "+12d34m56s", 1, 0},
    {"typed_from_the_sign", "+000000", {"t:5123456"}, "+12d34m56s", 10, 6},
    {"set_text_without_sign", "", {"s:0450000"}, "+45d00m00s", 0, 1},
    {"set_text_with_minus", "", {"s:-000001"}, "-00d00m01s", 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Dec, SignRule, ::testing::ValuesIn(signEdits), caseName);

TEST(MaskModel, SignRuleAppliesAtOnceAndEndsWithTheMask)
{
    MaskModel m(DEC);
    // -1 stands for no sign rule.
    EXPECT_EQ(m.signPosition(), -1);
    EXPECT_TRUE(m.setSignPosition(0).changed);
    EXPECT_EQ(m.editText(), "+00d00m00s");
    EXPECT_FALSE(m.setSignPosition(0).changed);
    // A new mask is all empty positions again, without the rule.
    EXPECT_TRUE(m.setMask(DEC).changed);
    EXPECT_EQ(m.signPosition(), -1);
    EXPECT_EQ(m.editText(), "000d00m00s");
    // A 7 that stays on the sign position proves the rule is gone; with it the field would show
    // '+'.
    EXPECT_TRUE(m.typeChar('7').changed);
    EXPECT_EQ(m.editText(), "700d00m00s");
    // A literal position takes no rule.
    EXPECT_FALSE(m.setSignPosition(3).changed);
    EXPECT_EQ(m.editText(), "700d00m00s");
}

// ------------------------------------------------------ the fine masks

TEST(MaskModel, FineMasksShowDecimalsOnTheSeconds)
{
    MaskModel ra(FINE_RA);
    EXPECT_EQ(ra.editText(), "00h00m00.000s");
    for (int i : {2, 5, 8, 12}) {
        EXPECT_TRUE(ra.isLiteral(i)) << i;
    }
    MaskModel dec(FINE_DEC);
    dec.setSignPosition(0);
    EXPECT_EQ(dec.editText(), "+00d00m00.00s");
    EXPECT_TRUE(dec.isLiteral(9));
    EXPECT_FALSE(dec.accepts(9, '5'));
}

TEST(MaskModel, FineMasksTakeTypingAcrossThePoint)
{
    MaskModel ra(FINE_RA);
    // Ten keys for nine digit positions: 06, 00, 57 and 345 fill the field, and the final 6 finds
    // the caret at the end.
    for (const char c : std::string("0600573456")) {
        ra.typeChar(c);
    }
    // The last key has no position left.
    EXPECT_EQ(ra.editText(), "06h00m57.345s");
    EXPECT_EQ(ra.caret(), ra.length());
    MaskModel dec(FINE_DEC);
    dec.setSignPosition(0);
    // After "-2009" the caret stands at 7, past the "m". The point jumps past the literal at 9 and
    // leaves the seconds at 00.
    for (const char c : std::string("-2009.")) {
        dec.typeChar(c); // the "." closes the seconds' group early
    }
    EXPECT_EQ(dec.editText(), "-20d09m00.00s");
    // Back to the first seconds digit: 19 fills 7 and 8, the point is passed, and 56 fills 10 and
    // 11.
    dec.setCaret(7);
    for (const char c : std::string("1956")) {
        dec.typeChar(c);
    }
    EXPECT_EQ(dec.editText(), "-20d09m19.56s");
}

// Moving a text between the two forms: the mask adds or drops the decimals.
TEST(MaskModel, WholeSecondTextsInTheFineMasksAndBack)
{
    MaskModel ra(FINE_RA);
    // The "s" of the text meets the point in the mask, so the point is supplied and the decimals
    // stay empty, shown as 000.
    ra.setText("99h99m99s");
    EXPECT_EQ(ra.editText(), "99h99m99.000s");
    MaskModel coarse(RA);
    // The decimals are cut, not rounded: 99.999 seconds become 99.
    coarse.setText("99h99m99.999s");
    EXPECT_EQ(coarse.editText(), "99h99m99s");
    MaskModel dec(FINE_DEC);
    dec.setSignPosition(0);
    dec.setText("-99d99m99s");
    EXPECT_EQ(dec.editText(), "-99d99m99.00s");
}

// All selected, the first key empties the field: what the entry dialog
// relies on when it opens with the whole right ascension selected.
TEST(MaskModel, TypingOverAWholeSelectionReplacesIt)
{
    for (const char *mask : {RA, FINE_RA}) {
        MaskModel m(mask);
        // Nine digits fill the fine mask completely, while the RA mask takes the first six and
        // drops the rest. Either way no position is empty, so zeros at the end come from the
        // typing.
        m.setText("235959999");
        m.selectAll();
        for (const char c : std::string("1234")) {
            m.typeChar(c);
        }
        // This compares pointers, not text, which works because the loop's list holds the pointer
        // RA itself.
        EXPECT_EQ(m.editText(), std::string(mask == RA ? "12h34m00s" : "12h34m00.000s"));
    }
}

} // namespace
