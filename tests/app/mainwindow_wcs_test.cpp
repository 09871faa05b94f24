// Pictures that know their sky: a FITS header's WCS and a .wcs sidecar open calibrated, which wins, measuring in the precise notation.
#include "windowrig.h"

#include "imageio/imageloader.h"
#include "skywcs/wcsheaders.h"
#include "support/syntheticsky.h"

#include <QFile>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace syntheticsky;

class PictureWcsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wcs.ra0 = 90 * kDegree;
        wcs.dec0 = 20 * kDegree;
        wcs.centreX = (kWidth - 1) / 2.0;
        wcs.centreY = (kHeight - 1) / 2.0;
        wcs.scale = 2 * kArcsec;
        wcs.rotation = 10 * kDegree;
        samples = render(kWidth, kHeight, stars, 3, 1000, 10, 7);
    }

    // A 16-bit FITS file of the field, rows stored bottom-up, with `cards`
    // (80 characters each) in its header.
    QString writeFits(const QString &name, const std::string &cards)
    {
        std::string header = wcsheaders::card("SIMPLE", "T") + wcsheaders::card("BITPIX", "16")
            + wcsheaders::card("NAXIS", "2") + wcsheaders::card("NAXIS1", std::to_string(kWidth))
            + wcsheaders::card("NAXIS2", std::to_string(kHeight)) + wcsheaders::card("BZERO", "32768") + cards
            + wcsheaders::end();
        header.resize((header.size() + 2879) / 2880 * 2880, ' ');
        std::string data;
        for (int j = 1; j <= kHeight; ++j)
            for (int x = 0; x < kWidth; ++x) {
                const uint16_t v = samples[std::size_t(kHeight - j) * kWidth + std::size_t(x)];
                const uint16_t stored = uint16_t(v ^ 0x8000); // minus BZERO, two's complement
                data.push_back(char(stored >> 8));
                data.push_back(char(stored & 0xff));
            }
        data.resize((data.size() + 2879) / 2880 * 2880, '\0');
        const QString path = rig.dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(header + data));
        return path;
    }
    QString writePng(const QString &name)
    {
        QImage picture(kWidth, kHeight, QImage::Format_Grayscale16);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&samples[std::size_t(y) * kWidth], kWidth,
                        reinterpret_cast<uint16_t *>(picture.scanLine(y)));
        return writePicture(rig.dir.filePath(name), picture, "PNG");
    }
    void writeText(const QString &name, const std::string &text)
    {
        QFile file(rig.dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(text));
    }
    // The WCS cards of the truth without SIMPLE and END.
    std::string wcsCards(bool topDown, const TrueWcs &truth) const
    {
        std::string h = wcsheaders::tanHeader(truth, kHeight, topDown);
        return h.substr(2 * 80, h.size() - 3 * 80);
    }
    void clickOffCentre(int i)
    {
        const QPoint pixel(int(std::lround(stars[i].x + 1)), int(std::lround(stars[i].y - 1)));
        PictureView *view = pictureView(rig.window);
        view->ensurePixelVisible(pixel);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->viewportPositionOf(pixel).toPoint());
    }
    double errorArcsec(const sph &measured, int i) const
    {
        double ra, dec;
        wcs.skyAt(stars[i].x, stars[i].y, ra, dec);
        return separation(measured.lon, measured.lat, ra, dec) / kArcsec;
    }

    static constexpr int kWidth = 500, kHeight = 360;
    const std::vector<Star> stars
        = {{60.3, 50.7, 3e5}, {430.6, 70.2, 3e5}, {250.4, 300.8, 3e5}, {320.8, 180.1, 2e5}};
    TrueWcs wcs;
    std::vector<uint16_t> samples;
    // The designed mode: the picture's own sky brings the precise one.
    struct FreshSettings
    {
        FreshSettings() { QSettings().clear(); }
        ~FreshSettings() { QSettings().clear(); }
    } freshSettings;
    WindowRig rig;
    MainWindow &w = rig.window;
};

TEST_F(PictureWcsWindow, AFitsWithAWcsOpensCalibratedAndMeasuresPrecisely)
{
    const QString path = writeFits(QStringLiteral("field.fits"), wcsCards(false, wcs));
    EXPECT_NE(loadSkyPicture(path).fitsHeader.find("CTYPE1  = 'RA---TAN'"), std::string::npos);
    rig.open(path);
    ASSERT_TRUE(w.session().isCalibrated());
    EXPECT_TRUE(w.session().hasAdoptedCalibration());
    std::vector<QString> lines = reportLines(w);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(
        lines[2].startsWith(QStringLiteral("WCS: RA0 06h00m00.000s DEC0 +20d00'00.00\" scale 2.0000\"/px")))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("  WCS 来源 FITS 文件头"));
    EXPECT_FALSE(reportEdit(w)->isChanged());
    EXPECT_FALSE(windowAction(w, "undoStarAction")->isEnabled());
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("FITS")))
        << w.statusBar()->currentMessage().toStdString();

    // A click takes the star's centre and measures it against the header's sky.
    clickOffCentre(3);
    ASSERT_EQ(w.session().measurementCount(), 1);
    lines = reportLines(w);
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("测量星 1: X:  320.8"))) << lines.back().toStdString();
    const SessionMark mark = w.session().marks().back();
    EXPECT_NEAR(mark.x, stars[3].x, 0.1);
    EXPECT_NEAR(mark.y, stars[3].y, 0.1);
    EXPECT_LT(errorArcsec(w.session().skyAt(mark.x, mark.y), 3), 0.5);
    rig.moveTo(100, 100);
    EXPECT_TRUE(raLabel(w)->text().contains(QLatin1Char('.')));
    windowAction(w, "undoMeasurementAction")->trigger();
    EXPECT_EQ(w.session().measurementCount(), 0);
    EXPECT_TRUE(w.session().isCalibrated());
}

TEST_F(PictureWcsWindow, ASidecarBesideAPngOpensItCalibrated)
{
    const QString path = writePng(QStringLiteral("field.png"));
    writeText(QStringLiteral("field.wcs"), wcsheaders::tanHeader(wcs, kHeight, true));
    rig.open(path);
    ASSERT_TRUE(w.session().hasAdoptedCalibration());
    EXPECT_EQ(reportLines(w)[3], QStringLiteral("  WCS 来源 旁注文件 field.wcs"));
    clickOffCentre(0);
    EXPECT_LT(errorArcsec(w.session().skyAt(w.session().marks().back().x, w.session().marks().back().y), 0),
              0.5);
}

TEST_F(PictureWcsWindow, TheSidecarWinsOverTheHeader)
{
    TrueWcs turned = wcs;
    turned.rotation = 40 * kDegree;
    const QString path = writeFits(QStringLiteral("field.fits"), wcsCards(false, turned));
    writeText(QStringLiteral("field.wcs"), wcsheaders::tanHeader(wcs, kHeight, false)); // the FITS frame
    rig.open(path);
    ASSERT_TRUE(w.session().hasAdoptedCalibration());
    EXPECT_EQ(reportLines(w)[3], QStringLiteral("  WCS 来源 旁注文件 field.wcs"));
    EXPECT_LT(errorArcsec(w.session().skyAt(stars[1].x, stars[1].y), 1), 1e-3);

    // A broken sidecar falls back to the header, and says so.
    writeText(QStringLiteral("field.wcs"), "CTYPE1  = 'RA---TAN'");
    rig.open(path);
    ASSERT_TRUE(w.session().hasAdoptedCalibration());
    EXPECT_EQ(reportLines(w)[3], QStringLiteral("  WCS 来源 FITS 文件头"));
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("不可用")))
        << w.statusBar()->currentMessage().toStdString();
}

TEST_F(PictureWcsWindow, APictureWithoutAWcsAsksForStars)
{
    rig.open(writeFits(QStringLiteral("plain.fits"), wcsheaders::card("OBJECT", "'M42'")));
    EXPECT_FALSE(w.session().isCalibrated());
    EXPECT_EQ(reportLines(w).size(), 2u);
    rig.open(writePng(QStringLiteral("plain.png")));
    EXPECT_FALSE(w.session().isCalibrated());
}

} // namespace
