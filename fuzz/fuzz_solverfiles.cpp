// The files a misbehaving solve-field might leave: one input cut at each
// line "--sidereon-next-file--" into the .wcs, .corr, .rdls and .axy files
// (a missing part: that file is not there), read as PlateSolver reads them
// after a solve, then refitted into a calibration. Every file is read
// through cfitsio from disk, the WCS then through our guards and wcslib.

#include "fuzz/fuzzinput.h"
#include "solving/solutioncalibration.h"
#include "solving/solvehints.h"
#include "solving/solverfiles.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSeparator = "\n--sidereon-next-file--\n";
constexpr std::array<const char *, 4> kKinds = {"wcs", "corr", "rdls", "axy"};
// The picture the star list was made for when the .axy gives no usable size.
constexpr int kWidth = 1024, kHeight = 768;
// Far more stars than the solver is handed, few enough to keep each input quick.
constexpr std::size_t kMaxPictureStars = 500;

// One folder per fuzzing process, removed at its end.
const std::string &folder()
{
    static const std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz_solverfiles.XXXXXX";
        fuzzinput::check(mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            for (const char *kind : kKinds)
                std::remove((folder() + "/out." + kind).c_str());
            ::rmdir(folder().c_str());
        });
        return true;
    }();
    (void)cleanup;
    return path;
}

void place(const std::string &path, std::string_view bytes, bool present)
{
    std::remove(path.c_str());
    if (!present)
        return;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    fuzzinput::check(file != nullptr);
    fuzzinput::check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    fuzzinput::check(std::fclose(file) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::array<std::string, 4> paths;
    std::size_t start = 0;
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
        paths[k] = folder() + "/out." + kKinds[k];
        const bool present = start <= input.size();
        std::size_t end = present ? input.find(kSeparator, start) : std::string_view::npos;
        if (end == std::string_view::npos)
            end = input.size();
        place(paths[k], present ? input.substr(start, end - start) : std::string_view(), present);
        start = end == input.size() ? input.size() + 1 : end + kSeparator.size();
    }

    SolveResult result;
    try {
        result.wcsHeader = readWcsHeader(paths[0]);
        result.matches = readCorrespondences(paths[1]);
        result.arcsecPerPixel = wcsScaleArcsec(result.wcsHeader).value_or(0);
    } catch (const std::exception &error) {
        fuzzinput::check(*error.what() != '\0');
        return 0;
    }
    try {
        result.indexStars = readIndexStars(paths[2]);
    } catch (const std::exception &) {
        result.indexStars.clear();
    }
    result.width = kWidth;
    result.height = kHeight;
    try {
        XyList list = readXyList(paths[3]);
        if (list.width > 0 && list.width <= 8192 && list.height > 0 && list.height <= 8192) {
            result.width = list.width;
            result.height = list.height;
        }
        if (list.stars.size() > kMaxPictureStars)
            list.stars.resize(kMaxPictureStars);
        result.pictureStars = std::move(list.stars);
    } catch (const std::exception &) {
        result.pictureStars.clear();
    }
    result.starCount = int(result.pictureStars.size());
    result.outcome = SolveOutcome::Solved;

    // As the catalogue query and the refit use it.
    const auto solution = WcsCalibration::fromHeader(result.wcsHeader, result.width, result.height,
                                                     WcsPixelFrame::topDown(), WcsOrigin::Solution, nullptr);
    if (solution)
        (void)solution->skyAt((result.width - 1) / 2.0, (result.height - 1) / 2.0);
    const SolutionCalibration calibration = calibrationFromSolution(result);
    fuzzinput::check(calibration.calibration != nullptr || !calibration.error.empty());
    if (calibration.calibration)
        (void)calibration.calibration->reportLines();
    return 0;
}
