// The accuracy table: rendered fields of 0.5°, 2° and 10° measured in the
// precise and the designed mode against the truth, over several seeds.
//   bench_accuracy [seeds]
#include "support/accuracyrun.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

// Runs each field size once per seed, pools the runs and prints a Markdown table with one row per
// field.
int main(int argc, char **argv)
{
    // Text that is no number gives 0 from atoi; raising it to 1 keeps the divisions by seeds
    // valid.
    const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("| field | scale | centroid rms | precise rms (worst) | designed rms (worst) | 30\" star flagged |\n");
    std::printf("|---|---|---|---|---|---|\n");
    // Degrees across and width in pixels, which give the scale: 0.5 * 3600 / 1500 = 1.2" per
    // pixel.
    const std::pair<double, int> fields[] = {{0.5, 1500}, {2.0, 3000}, {10.0, 6000}};
    for (const auto &[degrees, width] : fields) {
        double centroid = 0, precise = 0, designed = 0, preciseWorst = 0, designedWorst = 0;
        int flagged = 0, trials = 0;
        for (int seed = 1; seed <= seeds; ++seed) {
            const accuracy::FieldResult r = accuracy::run(degrees, width, uint32_t(seed));
            // Squares are summed and the root taken at the end, weighting seeds equally: 3 and 4
            // pool to 3.54, not 3.5.
            centroid += r.centroidRmsPixels * r.centroidRmsPixels;
            precise += r.preciseRmsArcsec * r.preciseRmsArcsec;
            designed += r.designedRmsArcsec * r.designedRmsArcsec;
            preciseWorst = std::max(preciseWorst, r.preciseWorstArcsec);
            designedWorst = std::max(designedWorst, r.designedWorstArcsec);
            flagged += r.flagged;
            trials += r.flagTrials;
        }
        std::printf("| %.1f° | %.2f\"/px | %.3f px | %.3f\" (%.3f\") | %.2f\" (%.2f\") | %d of %d |\n", degrees,
                    degrees * 3600 / width, std::sqrt(centroid / seeds), std::sqrt(precise / seeds), preciseWorst,
                    std::sqrt(designed / seeds), designedWorst, flagged, trials);
    }
    return 0;
}
