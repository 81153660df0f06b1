#include "platform/StandardFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WideText.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// How a standard stream is opened for a test.
struct Opened {
    std::string path;         // empty: a pipe
    std::uint64_t offset = 0; // where its offset stands
    bool append = false;      // (POSIX) standard output opened to append (O_APPEND)
};

#ifdef _WIN32
// As a shell's redirection opens them: for reading, or for writing alone.
HANDLE OpenStandard(const Opened& opened, bool output) {
    if (opened.path.empty()) {
        HANDLE ends[2] = {nullptr, nullptr};
        CreatePipe(&ends[0], &ends[1], nullptr, 0);
        CloseHandle(ends[output ? 0 : 1]);
        return ends[output ? 1 : 0];
    }
    const HANDLE file = CreateFileW(
        WidePath(opened.path).c_str(), output ? GENERIC_WRITE : GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(opened.offset);
    SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    return file;
}

// Runs body with the standard handles swapped for these.
void WithStandardStreams(const Opened& input, const Opened& output,
                         const std::function<void()>& body) {
    const HANDLE in = OpenStandard(input, false);
    const HANDLE out = OpenStandard(output, true);
    ASSERT_NE(in, INVALID_HANDLE_VALUE);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    const HANDLE oldIn = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, in);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    body();
    SetStdHandle(STD_INPUT_HANDLE, oldIn);
    SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
    CloseHandle(in);
    CloseHandle(out);
}

std::uint64_t OffsetOf(DWORD which) {
    LARGE_INTEGER at{};
    SetFilePointerEx(GetStdHandle(which), LARGE_INTEGER{}, &at, FILE_CURRENT);
    return static_cast<std::uint64_t>(at.QuadPart);
}
std::uint64_t InputOffset() {
    return OffsetOf(STD_INPUT_HANDLE);
}
std::uint64_t OutputOffset() {
    return OffsetOf(STD_OUTPUT_HANDLE);
}
#else
int OpenStandard(const Opened& opened, bool output) {
    if (opened.path.empty()) {
        int ends[2] = {-1, -1};
        if (pipe(ends) == 0) {
            close(ends[output ? 0 : 1]);
        }
        return ends[output ? 1 : 0];
    }
    const int fd =
        open(opened.path.c_str(), output ? O_WRONLY | (opened.append ? O_APPEND : 0) : O_RDONLY);
    lseek(fd, static_cast<off_t>(opened.offset), SEEK_SET);
    return fd;
}

// Runs body in a child process whose descriptors 0 and 1 are these (its failures are reported
// here).
void WithStandardStreams(const Opened& input, const Opened& output,
                         const std::function<void()>& body) {
    test::RunInChild([&] {
        const int in = OpenStandard(input, false);
        const int out = OpenStandard(output, true);
        ASSERT_TRUE(in >= 0 && out >= 0 && dup2(in, 0) == 0 && dup2(out, 1) == 1);
        body();
    });
}

std::uint64_t InputOffset() {
    return static_cast<std::uint64_t>(lseek(0, 0, SEEK_CUR));
}
std::uint64_t OutputOffset() {
    return static_cast<std::uint64_t>(lseek(1, 0, SEEK_CUR));
}
#endif

// Bytes that differ from their neighbours, so that a read from a wrong offset shows.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251 + seed);
    }
    return bytes;
}

// Standard input is read by position from where its offset stood to the end the file had, and its
// offset is moved to that end after; a file that grew meanwhile is no longer the one read.
TEST(StandardFileTest, ReadsStandardInputInPlaceFromItsOffset) {
    TempDir dir;
    const std::string before = "read by another program\n";
    const std::string bytes = Pattern(300001, 1);
    const std::size_t size = bytes.size();
    WriteFileBytes(dir.File("in"), before + bytes);
    WriteFileBytes(dir.File("out"), "");
    WithStandardStreams({dir.File("in"), before.size()}, {dir.File("out")}, [&] {
        StandardInputFile input = StandardInputFile::Open();
        ASSERT_TRUE(input.Valid());
        EXPECT_EQ(input.Size(), size);
        const std::pair<std::size_t, std::size_t> reads[] = {
            {0, size}, {0, 1000}, {123457, 70000}, {size - 10, 1000}, {size + 5, 10},
        };
        std::string out = "left over";
        for (const auto& [offset, count] : reads) {
            SCOPED_TRACE(offset);
            ASSERT_TRUE(input.ReadAt(offset, count, out)) << input.Why();
            EXPECT_BYTES_EQ(bytes.substr(std::min(offset, size), count), out);
        }
        EXPECT_TRUE(input.Unchanged());
        input.SkipToEnd();
        EXPECT_EQ(InputOffset(), before.size() + size);

        std::ofstream(dir.FsPath("in"), std::ios::binary | std::ios::app) << "more";
        EXPECT_FALSE(input.Unchanged());
        ASSERT_TRUE(input.ReadAt(size - 2, 10, out));
        EXPECT_BYTES_EQ(bytes.substr(size - 2), out); // not beyond the end it had
    });
}

// Standard output is written after what its file held, and cut back to that as often as asked,
// its offset with it.
TEST(StandardFileTest, WritesStandardOutputAtItsEndAndCutsItBack) {
    const std::string earlier = "earlier output\n";
    const struct {
        const char* name;
        std::string held;
        std::uint64_t offset;
        bool append;
    } cases[] = {
        {"Emptied", "", 0, false},
        {"AfterWhatCameBefore", earlier, earlier.size(), false},
#ifndef _WIN32
        {"Appending", earlier, 0, true}, // its offset is where it was opened until a write
#endif
    };
    const std::string bytes = Pattern(200003, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File("in"), "input");
        WriteFileBytes(dir.File("out"), c.held);
        const std::string out = dir.File("out");
        WithStandardStreams({dir.File("in")}, {out, c.offset, c.append}, [&] {
            StandardOutputFile output = StandardOutputFile::Open();
            ASSERT_TRUE(output.Valid());
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(output.Append("first ")) << output.Why();
                ASSERT_TRUE(output.Append(bytes)) << output.Why();
                EXPECT_BYTES_EQ(c.held + "first " + bytes, ReadFileBytes(out));
                ASSERT_TRUE(output.Restart()) << output.Why();
                EXPECT_BYTES_EQ(c.held, ReadFileBytes(out));
                EXPECT_EQ(OutputOffset(), c.offset);
            }
            ASSERT_TRUE(output.Append("again")) << output.Why();
            EXPECT_BYTES_EQ(c.held + "again", ReadFileBytes(out));
            EXPECT_EQ(OutputOffset(), c.held.size() + 5);
        });
    }
}

// Only a regular file is read or written in place; standard output only at its end (a write
// before it would destroy what follows) and never into the file standard input reads.
TEST(StandardFileTest, OnlyRegularFilesAtTheirEndAreTakenInPlace) {
    TempDir dir;
    WriteFileBytes(dir.File("a"), "some text\n");
    WriteFileBytes(dir.File("b"), "more text\n");
    const struct {
        const char* name;
        Opened input;
        Opened output;
        bool inputInPlace;
        bool outputInPlace;
    } cases[] = {
        {"Pipes", {}, {}, false, false},
        {"InputFileOutputPipe", {dir.File("a"), 3}, {}, true, false},
        {"OutputBeforeItsEnd", {}, {dir.File("b"), 3}, false, false},
        {"OutputAtItsEnd", {}, {dir.File("b"), 10}, false, true},
        {"OutputIntoTheInput", {dir.File("a")}, {dir.File("a"), 10}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WithStandardStreams(c.input, c.output, [&] {
            EXPECT_EQ(StandardInputFile::Open().Valid(), c.inputInPlace);
            EXPECT_EQ(StandardOutputFile::Open().Valid(), c.outputInPlace);
        });
    }
}

} // namespace
} // namespace qinghe::platform
