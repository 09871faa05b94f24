// CatalogueOverlay: projecting a solution's catalogue stars onto the picture, and when they go.
#include "app/catalogueoverlay.h"

#include "skywcs/wcscalibration.h"
#include "solving/solveresult.h"
#include "widgets/pictureview.h"

#include <cmath>
#include <optional>

namespace {

// An index star this near a matched one (pixels) is that star.
constexpr double kSameStar = 0.5;

std::optional<CatalogueRing> ringAt(const WcsCalibration &solution, double ra, double dec, int width,
                                    int height, bool matched)
{
    const std::optional<PlatePixel> pixel = solution.pixelAt(sph{ra, dec, 1});
    if (!pixel || !std::isfinite(pixel->x) || !std::isfinite(pixel->y))
        return std::nullopt;
    // Pixel centres at whole numbers: the picture spans -0.5 .. size - 0.5.
    if (pixel->x < -0.5 || pixel->y < -0.5 || pixel->x >= width - 0.5 || pixel->y >= height - 0.5)
        return std::nullopt;
    return CatalogueRing{pixel->x, pixel->y, matched};
}

} // namespace

CatalogueOverlay::CatalogueOverlay(PictureView *view)
    : m_view(view)
{ }

QList<CatalogueRing> CatalogueOverlay::ringsOf(const SolveResult &result, const WcsCalibration &solution)
{
    QList<CatalogueRing> rings;
    for (const CatalogueMatch &match : result.matches) {
        if (const auto ring = ringAt(solution, match.ra, match.dec, result.width, result.height, true))
            rings.append(*ring);
    }
    const qsizetype matchedCount = rings.size();
    for (const IndexStar &star : result.indexStars) {
        const auto ring = ringAt(solution, star.ra, star.dec, result.width, result.height, false);
        if (!ring)
            continue;
        bool isMatched = false;
        for (qsizetype i = 0; i < matchedCount && !isMatched; ++i)
            isMatched
                = std::abs(rings[i].x - ring->x) < kSameStar && std::abs(rings[i].y - ring->y) < kSameStar;
        if (!isMatched)
            rings.append(*ring);
    }
    return rings;
}

void CatalogueOverlay::show(QList<CatalogueRing> rings, const Calibration *calibration)
{
    m_calibration = calibration;
    m_view->setCatalogueRings(std::move(rings));
}

void CatalogueOverlay::follow(const Calibration *calibration)
{
    if (calibration == m_calibration)
        return;
    m_calibration = nullptr;
    if (!m_view->catalogueRings().isEmpty())
        m_view->setCatalogueRings({});
}
