// The main of the benchmarks of windows: they need an application, made before the
// benchmarks and gone before exit.
#include <benchmark/benchmark.h>

#include "ui/qt/phone_driver.h"

int main(int argc, char** argv) {
    const vastren::testing::ApplicationScope application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
