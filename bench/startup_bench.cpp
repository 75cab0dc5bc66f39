// Garage start-up on a file-backed store: the first run (settings defaults,
// the whole factory save and its migration, about 1,000 writes in two
// transactions) and a warm start (settings read and applied, no save work).
// Target: first run under 50 ms. Read the median of the repetitions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/Cars.h"
#include "data/FactoryCarData.h"
#include "data/General.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"
#include "vehicle_support/Zavor_Settings.h"

namespace fs = std::filesystem;

namespace {

fs::path benchFolder() {
    const char* base = std::getenv("DRIFT_TEST_TMP");
    return (base && *base ? fs::path(base) : fs::temp_directory_path()) /
           ("startup-bench-" + std::to_string(::getpid()));
}

// What loading "Garage_scene" does for the start-up: a fresh engine, the
// showroom's car list, General starting in the first frame (steps 1-8, 10).
void startGarage() {
    eng::Engine engine;
    eng::GameObject& garage = engine.createObject("Garage");
    Cars& cars = garage.addComponent<Cars>();
    cars.carNames.assign(kCarIds.begin(), kCarIds.end());
    cars.carPrices.assign(kCarIds.size(), 10000);
    General& general = garage.addComponent<General>();
    general.cars = &cars;
    engine.runFrame(1.0f / 60.0f);
}

void openFreshStore(const fs::path& folder) {
    eng::PrefStore::setCurrent(nullptr);
    fs::remove_all(folder);
    eng::PrefStore::setCurrent(eng::PrefStore::open(folder / "prefs.sqlite"));
    Zavor_Settings::resetForTests();
}

void BM_FirstRunStartUp(benchmark::State& state) {
    eng::log::setEchoToStderr(false);
    const fs::path folder = benchFolder();
    for (auto _ : state) {
        state.PauseTiming();
        openFreshStore(folder);
        state.ResumeTiming();
        startGarage();
    }
    eng::PrefStore::setCurrent(nullptr);
    fs::remove_all(folder);
    if (!eng::log::contains("New car RWB")) state.SkipWithError("the first run created no save");
}

void BM_WarmStartUp(benchmark::State& state) {
    eng::log::setEchoToStderr(false);
    const fs::path folder = benchFolder();
    openFreshStore(folder);
    startGarage();
    for (auto _ : state) startGarage();
    eng::PrefStore::setCurrent(nullptr);
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_FirstRunStartUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_WarmStartUp)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
