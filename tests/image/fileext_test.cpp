/*
 * Pins where a file name's extension begins: at the last dot, provided no slash, backslash or
 * colon follows it. One table checks the extracted extension together with the bitmap test, which
 * ignores case; the other checks replacing the extension, under the same rule for where it starts.
 * Both kinds of separator are tried, so Windows paths must work on any platform.
 */
#include "platform/fileext.h"

#include <gtest/gtest.h>

namespace {

struct ExtCase
{
    // The test's name, which googletest limits to letters, digits and underscores; hence it is
    // kept apart from the file name.
    const char *name;
    const char *fileName;
    const char *extension;
    bool bitmap;
};

// googletest finds this overload through the type's namespace and prints the file name in a
// failure instead of the struct's raw bytes.
void PrintTo(const ExtCase &c, std::ostream *os)
{
    *os << c.fileName;
}

class ExtractFileExtTest : public testing::TestWithParam<ExtCase>
{
};

TEST_P(ExtractFileExtTest, ExtensionAndType)
{
    const ExtCase &c = GetParam();
    // The extension keeps its dot and its case, so "sky.BMP" gives ".BMP".
    EXPECT_EQ(extractFileExt(QString::fromUtf8(c.fileName)), QString::fromUtf8(c.extension));
    EXPECT_EQ(isBitmapFileName(QString::fromUtf8(c.fileName)), c.bitmap);
}

// In "x.bmp:sky" and "/data/x.bmp/sky" a separator follows the dot, so there is no extension and
// no bitmap. A trailing space belongs to the extension, which makes ".bmp " something other than a
// bitmap.
INSTANTIATE_TEST_SUITE_P(
    Names, ExtractFileExtTest,
    testing::Values(ExtCase{"UpperBmp", "sky.BMP", ".BMP", true},
                    ExtCase{"LowerBmp", "sky.bmp", ".bmp", true},
                    ExtCase{"MixedBmp", "sky.Bmp", ".Bmp", true},
                    ExtCase{"Jpg", "sky.jpg", ".jpg", false},
                    ExtCase{"JpegUpper", "sky.JPEG", ".JPEG", false},
                    ExtCase{"Jpe", "sky.jpe", ".jpe", false},
                    ExtCase{"Png", "sky.png", ".png", false},
                    ExtCase{"NoDot", "sky", "", false},
                    ExtCase{"DotInFolder", "dir.with.dot/sky", "", false},
                    ExtCase{"DotInFolderBmp", "/data/x.bmp/sky", "", false},
                    ExtCase{"BackslashAfterDot", "a/b.c\\d", "", false},
                    ExtCase{"ColonAfterDot", "x.bmp:sky", "", false},
                    ExtCase{"WindowsPath", "D:\\plates\\m42.jpg", ".jpg", false},
                    ExtCase{"WindowsPathBmp", "D:\\plates\\m42.bmp", ".bmp", true},
                    ExtCase{"LastDotWins", "sky.bmp.jpg", ".jpg", false},
                    ExtCase{"LastDotWinsBmp", "sky.jpg.bmp", ".bmp", true},
                    ExtCase{"TrailingDot", "sky.", ".", false},
                    ExtCase{"DotOnly", "/x/.bmp", ".bmp", true},
                    ExtCase{"BmpWithSpace", "sky.bmp ", ".bmp ", false},
                    ExtCase{"LongerExt", "sky.bmpx", ".bmpx", false},
                    ExtCase{"Empty", "", "", false}),
    [](const testing::TestParamInfo<ExtCase> &info) { return std::string(info.param.name); });

struct ChangeCase
{
    const char *name;
    const char *fileName;
    // Given with its dot; the empty string removes the extension.
    const char *ext;
    const char *result;
};

void PrintTo(const ChangeCase &c, std::ostream *os)
{
    *os << c.fileName << " + " << c.ext;
}

class ChangeFileExtTest : public testing::TestWithParam<ChangeCase>
{
};

TEST_P(ChangeFileExtTest, ReplacesOrAppends)
{
    const ChangeCase &c = GetParam();
    EXPECT_EQ(changeFileExt(QString::fromUtf8(c.fileName), QString::fromUtf8(c.ext)),
              QString::fromUtf8(c.result));
}

// Only the last extension is replaced, so "a.b.jpg" keeps ".b". The lone dot of "sky." counts as
// one, giving "sky.txt" and not "sky..txt". A dot in a folder name is left alone, and the new
// extension is then appended.
INSTANTIATE_TEST_SUITE_P(
    Names, ChangeFileExtTest,
    testing::Values(ChangeCase{"WindowsPath", "D:\\plates\\m42.jpg", ".txt", "D:\\plates\\m42.txt"},
                    ChangeCase{"TwoDots", "a.b.jpg", ".txt", "a.b.txt"},
                    ChangeCase{"NoExtension", "/x/sky", ".txt", "/x/sky.txt"},
                    ChangeCase{"Empty", "", ".txt", ".txt"},
                    ChangeCase{"DotInFolder", "/dir.d/sky", ".txt", "/dir.d/sky.txt"},
                    ChangeCase{"DotInWindowsFolder", "C:\\dir.d\\sky", ".txt", "C:\\dir.d\\sky.txt"},
                    ChangeCase{"Unicode", "/星图/猎户座.BMP", ".txt", "/星图/猎户座.txt"},
                    ChangeCase{"TrailingDot", "sky.", ".txt", "sky.txt"},
                    ChangeCase{"EmptyExt", "sky.jpg", "", "sky"}),
    [](const testing::TestParamInfo<ChangeCase> &info) { return std::string(info.param.name); });

} // namespace
