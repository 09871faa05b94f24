// GBK encoding of report text: labels, line ends, characters GBK lacks, broken UTF-8.
#include "report/gbk.h"

#include "support/namedcase.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>

namespace {

struct GbkCase : NamedCase
{
    std::string utf8;
    std::string gbk;
};

std::string hexOf(const std::string &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

class GbkEncoding : public ::testing::TestWithParam<GbkCase>
{
};

TEST_P(GbkEncoding, FromUtf8)
{
    EXPECT_EQ(hexOf(toGbk(GetParam().utf8)), hexOf(GetParam().gbk));
}

TEST_P(GbkEncoding, FromQString)
{
    const QString text
        = QString::fromUtf8(GetParam().utf8.data(), static_cast<qsizetype>(GetParam().utf8.size()));
    EXPECT_EQ(hexOf(toGbk(text)), hexOf(GetParam().gbk));
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, GbkEncoding,
    ::testing::Values(
        GbkCase{"Empty", "", ""},
        GbkCase{"Ascii", "det: 0.000041 dis2tan: 0.000556", "det: 0.000041 dis2tan: 0.000556"},
        GbkCase{"SourceLabel", "源图文件：", "\xD4\xB4\xCD\xBC\xCE\xC4\xBC\xFE\xA3\xBA"},
        GbkCase{"ReferenceLabel", "参考星1:",
                "\xB2\xCE\xBF\xBC\xD0\xC7"
                "1:"},
        GbkCase{"MeasurementLabel", "测量星 1:", "\xB2\xE2\xC1\xBF\xD0\xC7 1:"},
        GbkCase{"NewlineBecomesCrLf", "a\nb\n", "a\r\nb\r\n"},
        GbkCase{"CrLfStaysCrLf", "a\r\nb\r\n", "a\r\nb\r\n"}, GbkCase{"LoneCrBecomesCrLf", "a\rb", "a\r\nb"},
        GbkCase{"CrBeforeCrLf", "a\r\r\nb", "a\r\n\r\nb"}, GbkCase{"EmptyLines", "\n\n", "\r\n\r\n"},
        GbkCase{"NoFinalLineBreak", "x\ny", "x\r\ny"}, GbkCase{"EuroIsByte80", "5€", "5\x80"},
        GbkCase{"LatinWithAccent", "é", "\xA8\xA6"}, GbkCase{"EmojiIsOneQuestionMark", "a😀b", "a?b"},
        GbkCase{"ThaiIsQuestionMark", "กข", "??"}, GbkCase{"MixedKeepsPlaces", "星😀星", "\xD0\xC7?\xD0\xC7"},
        GbkCase{"NulKept", "a\0b"s, "a\0b"s}),
    caseName);

struct RawCase : NamedCase
{
    std::string utf8;
    std::string gbk;
};

class GbkMalformedUtf8 : public ::testing::TestWithParam<RawCase>
{
};

TEST_P(GbkMalformedUtf8, EachBadByteIsQuestionMark)
{
    EXPECT_EQ(hexOf(toGbk(GetParam().utf8)), hexOf(GetParam().gbk));
}

INSTANTIATE_TEST_SUITE_P(Bytes, GbkMalformedUtf8,
                         ::testing::Values(RawCase{"StrayContinuation", "a\x80z", "a?z"},
                                           RawCase{"InvalidLead", "\xFF", "?"},
                                           RawCase{"Overlong", "\xC0\xAF", "??"},
                                           RawCase{"EncodedSurrogate", "\xED\xA0\x80!",
                                                   "??"
                                                   "?!"},
                                           RawCase{"CutShortAtEnd", "ok\xE6\xBA", "ok??"},
                                           RawCase{"CutShortBeforeAscii", "\xE6\xBAz", "??z"}),
                         caseName);

TEST(GbkQString, UnpairedSurrogateIsQuestionMark)
{
    QString text("a");
    text += QChar(0xD800);
    text += QLatin1Char('b');
    EXPECT_EQ(toGbk(text), "a?b");
}

TEST(GbkQString, SurrogatePairIsOneCharacter)
{
    EXPECT_EQ(toGbk(QString::fromUtf8("\xF0\x9F\x8C\x9F\n")), "?\r\n");
}

TEST(GbkLongText, ManyLinesKeepEveryByte)
{
    std::string text;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        text += "测量星😀" + std::to_string(i) + "\n";
        expected += "\xB2\xE2\xC1\xBF\xD0\xC7?" + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(toGbk(text), expected);
}

} // namespace
