// The work of one mouse movement over a calibrated image: the sky position
// of the pixel and its two angle texts.
#include "notation/angletext.h"
#include "session/measuringsession.h"

#include "support/workedexample.h"

#include <benchmark/benchmark.h>

namespace {

// Times the sky lookup and the angle formatting together, then each alone, so that the cost of a
// mouse move can be split between them. The session cases build their calibration here, before the
// timed loop, so only the lookups and texts are measured.
MeasuringSession workedExampleSession()
{
    MeasuringSession session;
    for (const WorkedStar &s : kWorkedExample)
        session.addReference(s.x, s.y, skyFromEntry(s.raTenths, s.decSeconds));
    return session;
}

void mouseMove(benchmark::State &state)
{
    const MeasuringSession session = workedExampleSession();
    int32_t x = 0;
    for (auto _ : state) {
        const sph s = session.skyAt(x, 400);
        std::string ra = FormatRA(s.lon);
        std::string dec = FormatDec(s.lat);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        // Walks along row 400 and wraps from 999 to 0, so successive passes ask for different
        // pixels.
        x = (x + 1) % 1000;
    }
}
BENCHMARK(mouseMove);

void skyAt(benchmark::State &state)
{
    const MeasuringSession session = workedExampleSession();
    int32_t x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(session.skyAt(x, 400));
        x = (x + 1) % 1000;
    }
}
BENCHMARK(skyAt);

void angleTexts(benchmark::State &state)
{
    double a = 0.1;
    for (auto _ : state) {
        std::string ra = FormatRA(a);
        std::string dec = FormatDec(a);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        // A small step gives each pass a new angle to format.
        a += 1e-6;
    }
}
BENCHMARK(angleTexts);

} // namespace

BENCHMARK_MAIN();
