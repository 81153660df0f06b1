#include "platform/Spool.h"

#include <algorithm>
#include <filesystem>
#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

// The variable that names the temporary folder.
#ifdef _WIN32
constexpr const char* kTemporaryFolder = "TMP";
#else
constexpr const char* kTemporaryFolder = "TMPDIR";
#endif

// Bytes that differ from their neighbours, so that a read from a wrong offset shows.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251 + seed);
    }
    return bytes;
}

// What goes in comes back from any offset, whether it stayed in memory or went into the file, and
// a spool emptied for a conversion that starts again holds only what comes after.
TEST(SpoolTest, ReadsBackWhatWasAppended) {
    TempDir temporary;
    ScopedEnv folder(kTemporaryFolder, temporary.Folder());
    const struct {
        const char* name;
        std::size_t bound;
        bool spilled;
    } cases[] = {
        {"InMemory", 4096, false},
        {"SpilledMidway", 1500, true}, // the second piece goes beyond
        {"SpilledAtOnce", 0, true},
    };
    const std::string bytes = Pattern(3017, 1);
    const std::size_t size = bytes.size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Spool spool(c.bound);
        for (std::size_t at = 0; at < size; at += 1000) {
            ASSERT_TRUE(spool.Append(std::string_view(bytes).substr(at, 1000))) << spool.Why();
        }
        EXPECT_EQ(spool.Spilled(), c.spilled);
        EXPECT_EQ(spool.Size(), size);
#ifndef _WIN32
        EXPECT_TRUE(fs::is_empty(temporary.path())); // the file has no name
#endif
        const std::pair<std::size_t, std::size_t> reads[] = {
            {0, size}, {1, 999}, {999, 3}, {1499, 1002}, {size - 10, 100}, {size, 5}, {size + 9, 5},
        };
        std::string out = "left over";
        for (const auto& [offset, count] : reads) {
            SCOPED_TRACE(offset);
            ASSERT_TRUE(spool.Read(offset, count, out)) << spool.Why();
            EXPECT_BYTES_EQ(bytes.substr(std::min(offset, size), count), out);
        }

        ASSERT_TRUE(spool.Clear()) << spool.Why();
        EXPECT_EQ(spool.Size(), 0u);
        ASSERT_TRUE(spool.Read(0, 10, out));
        EXPECT_EQ(out, "");
        const std::string again = Pattern(1200, 2);
        ASSERT_TRUE(spool.Append(again)) << spool.Why();
        ASSERT_TRUE(spool.Read(0, 5000, out));
        EXPECT_BYTES_EQ(again, out);
    }
    EXPECT_TRUE(fs::is_empty(temporary.path())); // nothing is left behind
}

// A spool that cannot spill says so, with the folder and why; below its bound it needs none.
TEST(SpoolTest, TellsWhyItCannotSpill) {
    TempDir temporary;
    const std::string missing = temporary.File("gone");
    ScopedEnv folder(kTemporaryFolder, missing);
    Spool spool(4);
    EXPECT_TRUE(spool.Append("abcd"));
    EXPECT_FALSE(spool.Append("e"));
    EXPECT_FALSE(spool.Spilled());
    EXPECT_EQ(spool.Why(), "临时文件夹 " + missing + "：不存在");
}

#ifndef _WIN32
// A write the file system refuses midway (a full disk; here a file-size limit) is a failure.
TEST(SpoolTest, AFailedWriteIsReported) {
    test::RunInChild([] {
        std::signal(SIGXFSZ, SIG_IGN); // as the program has it (IgnoreFileSizeSignal)
        const rlimit limit{4096, 4096};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        Spool spool(0);
        ASSERT_TRUE(spool.Append(std::string(4000, 'a'))) << spool.Why();
        EXPECT_FALSE(spool.Append(std::string(200, 'b'))); // 96 bytes fit, the rest cannot
        EXPECT_NE(spool.Why().find("文件超出大小限制"), std::string::npos) << spool.Why();
    });
}
#endif

} // namespace
} // namespace qinghe::platform
