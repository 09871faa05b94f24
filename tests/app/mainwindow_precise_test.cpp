// Precise mode in the window: remembered, star centres under clicks, the TAN plate's lines, Shift+click adding a star, Undo Measurement.
#include "windowrig.h"

#include "notation/angletext.h"
#include "support/syntheticsky.h"

#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

using namespace syntheticsky;

// A 16-bit picture of six stars at known positions under a known WCS.
class Precise : public ::testing::Test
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
        const std::vector<uint16_t> samples = render(kWidth, kHeight, stars, 3, 1000, 10, 7);
        QImage picture(kWidth, kHeight, QImage::Format_Grayscale16);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&samples[std::size_t(y) * kWidth], kWidth,
                        reinterpret_cast<uint16_t *>(picture.scanLine(y)));
        path = writePicture(rig.dir.filePath(QStringLiteral("stars.png")), picture, "PNG");
    }

    // The entry texts of star i at its true position, in the precise fields.
    void typeStar(int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        double ra, dec;
        wcs.skyAt(stars[i].x, stars[i].y, ra, dec);
        QString decText = QString::fromStdString(FormatDecPrecise(dec));
        decText.replace(QLatin1Char('\''), QLatin1Char('m')).replace(QLatin1Char('"'), QLatin1Char('s'));
        rig.script.entries.push_back({QString::fromStdString(FormatRAPrecise(ra)), decText, true});
        clickOffCentre(i, modifiers);
    }
    // A click 1.4 pixels from the star's centre.
    void clickOffCentre(int i, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint pixel(int(std::lround(stars[i].x + 1)), int(std::lround(stars[i].y - 1)));
        PictureView *view = pictureView(rig.window);
        view->ensurePixelVisible(pixel);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->viewportPositionOf(pixel).toPoint());
    }
    double errorArcsec(const sph &measured, int i) const
    {
        double ra, dec;
        wcs.skyAt(stars[i].x, stars[i].y, ra, dec);
        return separation(measured.lon, measured.lat, ra, dec) / kArcsec;
    }

    static constexpr int kWidth = 500, kHeight = 360;
    const std::vector<Star> stars = {{60.3, 50.7, 3e5},   {430.6, 70.2, 3e5}, {250.4, 300.8, 3e5},
                                     {320.8, 180.1, 2e5}, {90.2, 280.6, 2e5}, {400.5, 300.3, 2e5}};
    TrueWcs wcs;
    QString path;
    // Every test starts in the designed mode, whatever the one before left.
    struct FreshSettings
    {
        FreshSettings() { QSettings().clear(); }
        ~FreshSettings() { QSettings().clear(); }
    } freshSettings;
    WindowRig rig;
    MainWindow &w = rig.window;
};

TEST_F(Precise, IsOffAtFirstAndRemembered)
{
    QAction *precise = windowAction(w, "preciseAction");
    EXPECT_TRUE(precise->isCheckable());
    EXPECT_FALSE(precise->isChecked());
    EXPECT_EQ(precise->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(precise->text(), QStringLiteral("精确模式"));
    precise->trigger();
    EXPECT_TRUE(precise->isChecked());
    EXPECT_TRUE(QSettings().value(QStringLiteral("measuring/precise")).toBool())
        << QSettings().fileName().toStdString() << " " << rig.script.errors.size();
    MainWindow second;
    EXPECT_TRUE(windowAction(second, "preciseAction")->isChecked());
    precise->trigger();
}

TEST_F(Precise, CentresTheClicksFitsTanAndAddsStarsWithShift)
{
    windowAction(w, "preciseAction")->setChecked(true);
    rig.open(path);
    for (int i = 0; i < 3; ++i)
        typeStar(i);
    ASSERT_TRUE(w.session().isCalibrated());
    std::vector<QString> lines = reportLines(w);
    ASSERT_EQ(lines.size(), 2u + 3 + 2) << "header, three stars, the TAN line and the pair scales";
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("参考星1: X:   60.30  Y:   50.70   RA:06h")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("TAN: RA0 "))) << lines[5].toStdString();
    EXPECT_TRUE(lines[5].contains(QStringLiteral("stars 3"))) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].contains(QStringLiteral("一致")));
    // The marks sit at the star centres, not at the clicked pixels.
    for (int i = 0; i < 3; ++i) {
        const SessionMark &mark = w.session().marks()[std::size_t(i)];
        EXPECT_NEAR(mark.x, stars[i].x, 0.1);
        EXPECT_NEAR(mark.y, stars[i].y, 0.1);
    }

    clickOffCentre(3);
    lines = reportLines(w);
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("测量星 1: X:  320.8"))) << lines.back().toStdString();
    EXPECT_LT(errorArcsec(w.session().skyAt(w.session().marks().back().x, w.session().marks().back().y), 3),
              0.5);
    EXPECT_TRUE(raLabel(w)->text().contains(QLatin1Char('.')));

    // Shift+click: a fourth reference star, and a refit with residuals.
    typeStar(4, Qt::ShiftModifier);
    lines = reportLines(w);
    EXPECT_EQ(w.session().referenceCount(), 4);
    EXPECT_EQ(w.findChild<QGroupBox *>(QStringLiteral("readoutBox"))->title(),
              QStringLiteral("坐标（精确）"));
    EXPECT_EQ(w.findChild<QLabel *>(QStringLiteral("modeLabel"))->text(), QStringLiteral("精确模式"));
    ASSERT_FALSE(rig.script.entryRequests.empty());
    EXPECT_EQ(rig.script.entryRequests.back().number, 4) << "a further star, named so in the dialog";
    EXPECT_EQ(rig.script.entryRequests.back().notation, Notation::Precise);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_TRUE(lines[lines.size() - 6].startsWith(QStringLiteral("参考星4:")))
        << lines[lines.size() - 6].toStdString();
    EXPECT_TRUE(lines[lines.size() - 5].contains(QStringLiteral("stars 4")));
    for (std::size_t k = lines.size() - 4; k < lines.size(); ++k)
        EXPECT_TRUE(lines[k].contains(QStringLiteral("残差"))) << lines[k].toStdString();

    // A plain click measures again, numbered on.
    clickOffCentre(5);
    EXPECT_TRUE(reportLines(w).back().startsWith(QStringLiteral("测量星 2:")));
    EXPECT_LT(errorArcsec(w.session().skyAt(w.session().marks().back().x, w.session().marks().back().y), 5),
              0.5);
}

TEST_F(Precise, AClickWithNoStarTakesThePixelAndSaysSo)
{
    windowAction(w, "preciseAction")->setChecked(true);
    rig.open(path);
    for (int i = 0; i < 3; ++i)
        typeStar(i);
    rig.click(200, 120);
    EXPECT_EQ(w.session().marks().back(), (SessionMark{200, 120, 1, SessionMark::Kind::Measurement}));
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("没有星像")));
}

// The designed mode: Shift+click measures like any click; Undo Measurement
// takes back the last line and mark.
TEST_F(Precise, DesignedModeUndoesMeasurementsAndIgnoresShift)
{
    rig.openCalibrated();
    QAction *undo = windowAction(w, "undoMeasurementAction");
    EXPECT_FALSE(undo->isEnabled());
    const std::vector<QString> before = reportLines(w);
    rig.click(500, 400);
    pictureView(w)->ensurePixelVisible(QPoint(880, 200));
    QTest::mouseClick(pictureView(w)->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      pictureView(w)->viewportPositionOf(QPoint(880, 200)).toPoint());
    EXPECT_EQ(reportLines(w).size(), before.size() + 2);
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    undo->trigger();
    EXPECT_EQ(reportLines(w), before);
    EXPECT_EQ(w.session().marks().size(), 3u);
    EXPECT_FALSE(undo->isEnabled());
    rig.click(500, 400);
    EXPECT_EQ(reportLines(w).back().left(6), QStringLiteral("测量星 1:"));
}

// Switching during entry leaves the calibration under way as it began.
TEST_F(Precise, SwitchingHoldsFromTheNextCalibration)
{
    rig.openCalibrated();
    windowAction(w, "preciseAction")->setChecked(true);
    rig.click(500, 400);
    EXPECT_EQ(reportLines(w).back(),
              QString::fromUtf8("测量星 1: X: 500  Y: 400   RA:06h00m00s    DEC:+20d00'01\""));
    windowAction(w, "preciseAction")->setChecked(false);
}

} // namespace

namespace {

// A star typed a minute of arc wrong among four is named on screen.
TEST_F(Precise, AMistypedStarIsNamedOnScreen)
{
    windowAction(w, "preciseAction")->setChecked(true);
    rig.open(path);
    for (int i = 0; i < 3; ++i)
        typeStar(i);
    double ra, dec;
    wcs.skyAt(stars[4].x, stars[4].y, ra, dec);
    QString decText = QString::fromStdString(FormatDecPrecise(dec + 60 * kArcsec));
    decText.replace(QLatin1Char('\''), QLatin1Char('m')).replace(QLatin1Char('"'), QLatin1Char('s'));
    rig.script.entries.push_back({QString::fromStdString(FormatRAPrecise(ra)), decText, true});
    clickOffCentre(4, Qt::ShiftModifier);
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("参考星4")))
        << w.statusBar()->currentMessage().toStdString();
    const std::vector<QString> lines = reportLines(w);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("  参考星4 残差"))
            && line.contains(QStringLiteral("可能输入或认星有误"));
    }));
}

// The designed plate checks its three pair scales on screen only.
TEST_F(Precise, TheDesignedPlateWarnsOnScreenOnly)
{
    rig.open(path);
    rig.enterStar(60, 51, QStringLiteral("06h00m57s"), QStringLiteral("+20d09m19s"));
    rig.enterStar(431, 70, QStringLiteral("05h59m06s"), QStringLiteral("+20d06m39s"));
    rig.enterStar(250, 301, QStringLiteral("06h00m07s"), QStringLiteral("+19d49m20s"));
    ASSERT_TRUE(w.session().isCalibrated());
    EXPECT_TRUE(w.statusBar()->currentMessage().contains(QStringLiteral("比例尺相差")))
        << w.statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(reportLines(w).back().startsWith(QStringLiteral("det:")));
}

} // namespace
