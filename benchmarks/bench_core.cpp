// The work of one mouse movement over a calibrated image: the sky position
// of the pixel and its two angle texts.
#include "notation/angletext.h"
#include "plate/plate.h"

#include <benchmark/benchmark.h>

namespace {

Plate workedExamplePlate()
{
    Plate plate;
    plate.addReference(100, 120, 216570, 72559);
    plate.addReference(880, 200, 215460, 72399);
    plate.addReference(450, 720, 216070, 71360);
    plate.solvePlate();
    return plate;
}

void mouseMove(benchmark::State &state)
{
    const Plate plate = workedExamplePlate();
    int32_t x = 0;
    for (auto _ : state) {
        const sph s = plate.skyAt(x, 400);
        std::string ra = FormatRA(s.lon);
        std::string dec = FormatDec(s.lat);
        benchmark::DoNotOptimize(ra);
        benchmark::DoNotOptimize(dec);
        x = (x + 1) % 1000;
    }
}
BENCHMARK(mouseMove);

void skyAt(benchmark::State &state)
{
    const Plate plate = workedExamplePlate();
    int32_t x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plate.skyAt(x, 400));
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
        a += 1e-6;
    }
}
BENCHMARK(angleTexts);

}

BENCHMARK_MAIN();
