// Speed of the script conversion on real Chinese text, made by bench/make_script_data.py:
//
//   script_bench [Google Benchmark options]     reads bench/data/{hans,hant}.big.gbk
//                                               (QINGHE_BENCH_DATA names another folder)
//   script_bench map s2t|s2t-chars|t2s <in >out maps code page 936 text from stdin to stdout,
//                                               for bench/script_accuracy.py
//
// bench/script_speed.py runs the benchmarks beside the opencc program on the same text.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/ScriptConvert.h"
#include "engine/codec/ScriptMap.h"

namespace {

using namespace qinghe;

std::string DataFile(const std::string& name) {
    const char* folder = std::getenv("QINGHE_BENCH_DATA");
    return std::string(folder != nullptr ? folder : "bench/data") + "/" + name;
}

// The whole file, read once per process.
const CodePageText& Text(const std::string& name) {
    static std::map<std::string, CodePageText> texts;
    auto it = texts.find(name);
    if (it == texts.end()) {
        std::ifstream in(DataFile(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        it = texts.emplace(name, CodePageText(std::move(bytes).str())).first;
    }
    return it->second;
}

void BM_Mode(benchmark::State& state, ScriptMode mode, const std::string& file) {
    const CodePageText& text = Text(file);
    if (text.empty()) {
        state.SkipWithError(("no " + DataFile(file) + ": run bench/make_script_data.py").c_str());
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine::ConvertScript(text, mode));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_CharactersOnly(benchmark::State& state) {
    const CodePageText& text = Text("hans.big.gbk");
    if (text.empty()) {
        state.SkipWithError("no data: run bench/make_script_data.py");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(codec::MapScript(text.str(), codec::ScriptDirection::ToTraditional,
                                                  codec::ScriptMapping::CharactersOnly));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(BM_Mode, SimplifiedToTraditional, SimplifiedToTraditional, "hans.big.gbk")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Mode, TraditionalToSimplified, TraditionalToSimplified, "hant.big.gbk")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Mode, SimplifiedToBig5, SimplifiedToBig5, "hans.big.gbk")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CharactersOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tables are laid out at build time: the first use only brings their pages in. How long that
// takes, for each direction.
void ReportFirstUse() {
    for (auto direction :
         {codec::ScriptDirection::ToTraditional, codec::ScriptDirection::ToSimplified}) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(codec::MapScript("\xB7\xA2", direction));
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "first use, %s: %.2f ms\n",
                     direction == codec::ScriptDirection::ToTraditional ? "to Traditional"
                                                                        : "to Simplified",
                     took.count());
    }
}

int Map(const std::string& how) {
    using codec::ScriptDirection;
    using codec::ScriptMapping;
    std::ios::sync_with_stdio(false);
    std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    if (how == "s2t") {
        text = codec::MapScript(std::move(text), ScriptDirection::ToTraditional);
    } else if (how == "s2t-chars") {
        text = codec::MapScript(std::move(text), ScriptDirection::ToTraditional,
                                ScriptMapping::CharactersOnly);
    } else if (how == "t2s") {
        text = codec::MapScript(std::move(text), ScriptDirection::ToSimplified);
    } else {
        std::cerr << "script_bench map: s2t, s2t-chars or t2s\n";
        return 2;
    }
    std::cout << text;
    return std::cout ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "map") {
        return Map(argv[2]);
    }
    ReportFirstUse();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
