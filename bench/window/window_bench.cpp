// How long a click on "地図作成" takes in the real window: the whole make-map run with
// its live ticks, the strip flushed blank, and the new colour map painted on screen.
// Run it on an X server, for example under xvfb-run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ui/form1.h"

namespace {

using namespace orvalis;

void BM_WindowMakeMapClick(benchmark::State& state) {
    Form1::Seams seams;
    seams.random = std::make_unique<RandomSource>(1);
    Form1 window(std::move(seams));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("the window was never shown");
        return;
    }
    auto* makeMap = window.findChild<QPushButton*>(QStringLiteral("Command1"));
    for (auto _ : state) {
        QTest::mouseClick(makeMap, Qt::LeftButton);
        // The views paint their new pictures once the click has returned.
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_WindowMakeMapClick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
