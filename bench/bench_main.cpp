// The one main of every benchmark program: the Qt application its code needs, then the runner.
#include <benchmark/benchmark.h>

#if NORVAN_BENCH_APP == 2
#include <QApplication>
using BenchApplication = QApplication;
#elif NORVAN_BENCH_APP == 1
#include <QGuiApplication>
using BenchApplication = QGuiApplication;
#else
#include <QCoreApplication>
using BenchApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    if (NORVAN_BENCH_APP > 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
