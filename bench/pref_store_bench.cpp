// Per-call cost of the preference store on a file in WAL mode: every set is
// its own commit (the durability the game relies on), every get one indexed
// lookup through a cached statement.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/PrefStore.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeyCount = 1000;  // about what a full garage save holds

// One store shared by all benchmarks, in a folder removed at exit.
struct BenchStore {
    fs::path folder;
    std::unique_ptr<eng::PrefStore> store;
    std::vector<std::string> keys;

    BenchStore() {
        const char* base = std::getenv("DRIFT_TEST_TMP");
        folder = (base && *base ? fs::path(base) : fs::temp_directory_path()) /
                 ("pref-store-bench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        store = eng::PrefStore::open(folder / "prefs.sqlite");
        eng::PrefStore::Transaction tx(*store);
        for (int i = 0; i < kKeyCount; ++i) {
            keys.push_back("garage/car" + std::to_string(i % 40) + "/part" + std::to_string(i));
            store->setInt("int/" + keys.back(), i);
            store->setString("text/" + keys.back(), "漂移颜色 #" + std::to_string(i * 7919));
        }
        tx.commit();
    }
    ~BenchStore() {
        store.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

BenchStore& bench() {
    static BenchStore b;
    return b;
}

void BM_SetInt(benchmark::State& state) {
    auto& b = bench();
    std::vector<std::string> keys;
    for (const auto& k : b.keys) keys.push_back("int/" + k);
    int i = 0;
    for (auto _ : state) {
        b.store->setInt(keys[i % kKeyCount], i);
        ++i;
    }
}

void BM_SetString(benchmark::State& state) {
    auto& b = bench();
    std::vector<std::string> keys;
    for (const auto& k : b.keys) keys.push_back("text/" + k);
    // Each value differs from the one it replaces: SQLite skips rewriting a
    // row whose bytes do not change, which would time an empty commit.
    std::string value = "{\"body\":\"红色\",\"rim\":\"#ffcc00\",\"n\":00000000}";
    const std::size_t digits = value.size() - 9;
    int i = 0;
    for (auto _ : state) {
        int n = i;
        for (std::size_t d = 0; d < 8; ++d, n /= 10) value[digits + 7 - d] = static_cast<char>('0' + n % 10);
        b.store->setString(keys[i % kKeyCount], value);
        ++i;
    }
}

void BM_GetInt(benchmark::State& state) {
    auto& b = bench();
    std::vector<std::string> keys;
    for (const auto& k : b.keys) keys.push_back("int/" + k);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.store->getInt(keys[i % kKeyCount]));
        ++i;
    }
}

void BM_GetString(benchmark::State& state) {
    auto& b = bench();
    std::vector<std::string> keys;
    for (const auto& k : b.keys) keys.push_back("text/" + k);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.store->getString(keys[i % kKeyCount]));
        ++i;
    }
}

}  // namespace

BENCHMARK(BM_SetInt)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SetString)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetInt)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_GetString)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    eng::log::setEchoToStderr(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
