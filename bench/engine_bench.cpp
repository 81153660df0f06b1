// Whole-file conversions as the batch run does them: ReadTextFile (with detection) followed by
// EncodeOutput, on the real Chinese text that bench/engine_bench.sh prepares.
//
//   QINGHE_BENCH_DATA=bench/data build/bench/engine_bench [--benchmark_filter=AnsiToUtf8]
//
// Throughput is counted in bytes of the input file per second.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"

namespace {

using namespace qinghe;

std::string DataFile(const char* name) {
    const char* dir = std::getenv("QINGHE_BENCH_DATA");
    return std::string(dir != nullptr ? dir : "bench/data") + "/" + name;
}

void Convert(benchmark::State& state, const char* file, TextEncoding expectedInput,
             TextEncoding output) {
    const std::string path = DataFile(file);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        state.SkipWithError(("missing " + path + ": run bench/engine_bench.sh").c_str());
        return;
    }
    bool lossy = false;
    for (auto _ : state) {
        const engine::ReadResult read = engine::ReadTextFile(path, EncodingAuto);
        if (read.problem != engine::ReadProblem::ReadOk || read.encoding != expectedInput) {
            state.SkipWithError("the file did not read as expected");
            return;
        }
        const engine::EncodeResult out = engine::EncodeOutput(read.text, output);
        if (!out.ok) {
            state.SkipWithError("the output encoding refused the text");
            return;
        }
        benchmark::DoNotOptimize(out.bytes.data());
        lossy = lossy || read.replaced || out.replaced;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(size));
    state.counters["lossy"] = lossy ? 1 : 0;
}

} // namespace

BENCHMARK_CAPTURE(Convert, AnsiToUtf8, "text.gbk", EncodingAnsi, EncodingUtf8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, Utf8ToAnsi, "text.utf8", EncodingUtf8, EncodingAnsi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, AnsiToUtf16Le, "text.gbk", EncodingAnsi, EncodingUtf16Le)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, Utf16BeToAnsi, "text.utf16be", EncodingUtf16Be, EncodingAnsi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
