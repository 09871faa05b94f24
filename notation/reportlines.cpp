// The report's lines, formatted in one place.
#include "notation/reportlines.h"

#include "notation/angletext.h"
#include "notation/textformat.h"

namespace {

// "   RA:…    DEC:…", the sky half of a star's line.
std::string skyPart(double ra, double dec)
{
    return "   RA:" + FormatRA(ra) + "    DEC:" + FormatDec(dec);
}

} // namespace

std::vector<std::string> reportHeaderLines(const std::string &pictureFileName)
{
    return {"源图文件：", pictureFileName};
}

std::string referenceLine(int number, int32_t x, int32_t y, double ra, double dec)
{
    return textFormat("参考星%1d: X:%4d  Y:%4d", number, x, y) + skyPart(ra, dec);
}

std::string measurementLine(int number, int32_t x, int32_t y, double ra, double dec)
{
    return textFormat("测量星%2d: X:%4d  Y:%4d", number, x, y) + skyPart(ra, dec);
}

std::string flatPlateLine(double determinant, double degreesPerPixel)
{
    return textFormat("det:%9.6f dis2tan:%9.6f", determinant, degreesPerPixel);
}
