// The cost of one recovery copy of a 10,000-line report: encoding alone, and the whole atomic write (QSaveFile).
#include "recovery/recoveryfile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Three reference stars at (100, 120), (400, 320) and (700, 520), then measurements until there
// are 10,000 operations. The references count too, so the second loop runs for i = 1 to 9997 and
// adds as many report lines.
RecoveryState bigReport()
{
    RecoveryState state;
    state.pictureFile = QStringLiteral("/home/user/sky/m42.fits");
    state.reportText = QStringLiteral("文件名: /home/user/sky/m42.fits\n");
    SessionOperation star;
    star.kind = SessionOperation::Kind::Reference;
    star.sky = sph(1.5, 0.35, 1);
    for (int i = 0; i < 3; ++i) {
        star.x = 100.0 + 300 * i;
        star.y = 120.0 + 200 * i;
        state.operations.push_back(star);
    }
    for (int i = 1; state.operations.size() < 10000; ++i) {
        state.reportText += QStringLiteral("测量星 %1: X: %2  Y: %3   RA:06h00m00s    DEC:+20d00'01\"\n")
                                .arg(i)
                                .arg(i % 1000, 4)
                                .arg(i % 800, 4);
        SessionOperation measurement;
        // The coordinates wrap as in the text line above: i = 1000 gives x = 0 and y = 200.
        measurement.x = i % 1000;
        measurement.y = i % 800;
        state.operations.push_back(measurement);
    }
    return state;
}

void BM_EncodeRecovery(benchmark::State &loop)
{
    // Built before the loop, so that the time covers the encoding alone.
    const RecoveryState state = bigReport();
    for (auto _ : loop)
        benchmark::DoNotOptimize(encodeRecovery(state));
    // Encoded once more after the timed loop, to report the size beside the time.
    loop.counters["bytes"] = double(encodeRecovery(state).size());
}
BENCHMARK(BM_EncodeRecovery)->Unit(benchmark::kMillisecond);

void BM_WriteRecoveryFile(benchmark::State &loop)
{
    const RecoveryState state = bigReport();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.recovery"));
    for (auto _ : loop)
        writeRecoveryFile(path, state);
}
BENCHMARK(BM_WriteRecoveryFile)->Unit(benchmark::kMillisecond);

void BM_ReadRecoveryFile(benchmark::State &loop)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.recovery"));
    // The file is written once before the loop, so that only reading it back is timed.
    writeRecoveryFile(path, bigReport());
    for (auto _ : loop)
        benchmark::DoNotOptimize(readRecoveryFile(path));
}
BENCHMARK(BM_ReadRecoveryFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
