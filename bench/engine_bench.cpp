// Whole-file conversions as the batch run does them: the file read whole and DecodeText (with
// detection), followed by EncodeOutput, on the real Chinese text that bench/engine_bench.sh
// prepares.
//
//   QINGHE_BENCH_DATA=bench/data build-bench/bench/engine_bench [--benchmark_filter=Convert/]
//
// Convert/* is what the script compares with iconv; Read/* and Encode/* time the two halves;
// Stream/* converts in pieces as a run converts a large file, on all cores.
// Throughput is counted in bytes of the input file (for Encode/*, of the text) per second.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "engine/Convert.h"
#include "engine/InputDecode.h"
#include "engine/OutputEncode.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"

namespace {

using namespace qinghe;

std::string DataFile(const char* name) {
    const char* dir = std::getenv("QINGHE_BENCH_DATA");
    return std::string(dir != nullptr ? dir : "bench/data") + "/" + name;
}

// The file's bytes, decoded; CannotOpen when it cannot be read.
engine::ReadResult ReadAndDecode(const std::string& path) {
    std::string bytes;
    if (!platform::ReadWholeFile(path, platform::FileAccess::ReadOnly, bytes)) {
        engine::ReadResult result;
        result.problem = FileProblem::CannotOpen;
        return result;
    }
    return engine::DecodeText(std::move(bytes), EncodingAuto);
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
        const engine::ReadResult read = ReadAndDecode(path);
        if (read.problem != FileProblem::None || read.encoding != expectedInput) {
            state.SkipWithError("the file did not read as expected");
            return;
        }
        const engine::EncodeResult out = engine::EncodeOutput(read.text, output);
        if (!out.ok) {
            state.SkipWithError("the output encoding refused the text");
            return;
        }
        benchmark::DoNotOptimize(out.bytes.data());
        lossy = lossy || read.loss.count > 0 || out.loss.count > 0;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    state.counters["lossy"] = lossy ? 1 : 0;
}

// The two halves apart, to see where the time goes: reading (with detection and decoding) alone,
// and encoding a text already in memory alone.
void Read(benchmark::State& state, const char* file) {
    const std::string path = DataFile(file);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    for (auto _ : state) {
        const engine::ReadResult read = ReadAndDecode(path);
        if (ec || read.problem != FileProblem::None) {
            state.SkipWithError("the file did not read: run bench/engine_bench.sh");
            return;
        }
        benchmark::DoNotOptimize(read.text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void Encode(benchmark::State& state, const char* file, TextEncoding output) {
    const engine::ReadResult read = ReadAndDecode(DataFile(file));
    if (read.problem != FileProblem::None) {
        state.SkipWithError("the file did not read: run bench/engine_bench.sh");
        return;
    }
    for (auto _ : state) {
        const engine::EncodeResult out = engine::EncodeOutput(read.text, output);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(read.text.size()));
}

// A large file in pieces, as a run converts one (engine::ConvertStream: several pieces at a time
// on the machine's cores), from memory to nowhere: the engine's part of a whole run.
void Stream(benchmark::State& state, const char* file, TextEncoding input, TextEncoding output) {
    class Source : public engine::ByteSource {
    public:
        explicit Source(const std::string& bytes) : bytes_(bytes) {}
        std::uint64_t Size() const override { return bytes_.size(); }
        bool Read(std::uint64_t offset, std::size_t count, std::string& out) override {
            out.assign(bytes_, offset, count);
            return true;
        }

    private:
        const std::string& bytes_;
    };
    class Nowhere : public engine::ByteSink {
    public:
        bool Append(std::string_view) override { return true; }
        bool Restart() override { return true; }
    };
    std::string bytes;
    if (!platform::ReadWholeFile(DataFile(file), platform::FileAccess::ReadOnly, bytes)) {
        state.SkipWithError("the file did not read: run bench/engine_bench.sh");
        return;
    }
    for (auto _ : state) {
        Source source(bytes);
        Nowhere nowhere;
        const engine::StreamedConversion streamed = engine::ConvertStream(
            source, {input, output, ScriptNone, engine::MarkChoice::Without}, nowhere);
        if (streamed.conversion.problem != FileProblem::None) {
            state.SkipWithError("the file did not convert");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes.size()));
}

} // namespace

BENCHMARK_CAPTURE(Stream, AnsiToUtf8, "text.gbk", EncodingAnsi, EncodingUtf8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Stream, Utf8ToAnsi, "text.utf8", EncodingUtf8, EncodingAnsi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Stream, AnsiToUtf16Le, "text.gbk", EncodingAnsi, EncodingUtf16Le)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Stream, Utf8ToUtf16Le, "text.utf8", EncodingUtf8, EncodingUtf16Le)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Stream, Utf16BeToAnsi, "text.utf16be", EncodingUtf16Be, EncodingAnsi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Read, Ansi, "text.gbk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Read, Utf8, "text.utf8")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Read, Utf16Be, "text.utf16be")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Encode, Utf8, "text.gbk", EncodingUtf8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Encode, Utf16Le, "text.gbk", EncodingUtf16Le)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Encode, Ansi, "text.gbk", EncodingAnsi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_CAPTURE(Convert, AnsiToUtf8, "text.gbk", EncodingAnsi, EncodingUtf8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, Utf8ToAnsi, "text.utf8", EncodingUtf8, EncodingAnsi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, AnsiToUtf16Le, "text.gbk", EncodingAnsi, EncodingUtf16Le)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, Utf8ToUtf16Le, "text.utf8", EncodingUtf8, EncodingUtf16Le)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Convert, Utf16BeToAnsi, "text.utf16be", EncodingUtf16Be, EncodingAnsi)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    qinghe::platform::KeepFreedMemory(); // as the programs do at start
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
