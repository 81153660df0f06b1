// Runs against a file system mounted read-only: the reports say so rather than blaming permissions.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "batch/BatchRun.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace qinghe;
using namespace qinghe::batch;
using qinghe::test::ReadFileBytes;
using qinghe::test::TempDir;
using qinghe::test::WriteFileBytes;

namespace {

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc\n"; // "中文 abc"

struct ReadOnlyCase {
    const char* name;
    Destination destination;
    const char* outputFolder; // below the mount, with Destination::Folder
};

// The mount lives in a child's own mount namespace: no other process sees it, and it goes when the
// child ends.
TEST(ReadOnlyFileSystemTest, WritesThereAreReportedAsAReadOnlyFileSystem) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a file system needs root";
    }
    TempDir dir;
    const std::string mountPoint = dir.File("ro");
    ASSERT_TRUE(fs::create_directory(mountPoint));
    test::RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0) {
            GTEST_SKIP() << "no mount namespace of our own here: " << std::strerror(errno);
        }
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
            << std::strerror(errno);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        const std::string file = mountPoint + "/a.txt";
        WriteFileBytes(file, kGbk);
        ASSERT_TRUE(fs::create_directory(mountPoint + "/out"));
        ASSERT_EQ(mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);

        const ReadOnlyCase cases[] = {
            {"in place", Destination::InPlace, ""},
            {"result subfolder", Destination::ResultSubfolder, ""},
            {"existing folder", Destination::Folder, "out"},
            {"folder to make", Destination::Folder, "new"},
            {"folders to make", Destination::Folder, "new/deeper"},
        };
        for (const ReadOnlyCase& c : cases) {
            SCOPED_TRACE(c.name);
            ConversionOptions options;
            options.inputEncoding = EncodingAnsi;
            options.outputEncoding = EncodingUtf8;
            options.destination = c.destination;
            if (c.destination == Destination::Folder) {
                options.outputFolder = mountPoint + "/" + c.outputFolder;
            }
            BatchObserver observer;

            const BatchSummary summary =
                ConvertFiles(std::vector<std::string>{file}, options, observer);

            EXPECT_EQ(summary.written, 0u);
            std::vector<FileOutcome> notWritten = summary.skipped;
            notWritten.insert(notWritten.end(), summary.failed.begin(), summary.failed.end());
            ASSERT_EQ(notWritten.size(), 1u);
            EXPECT_NE(notWritten[0].reason.find("文件系统只读"), std::string::npos)
                << notWritten[0].reason;
            EXPECT_BYTES_EQ(kGbk, ReadFileBytes(file));
        }
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(mountPoint)) {
            names.push_back(entry.path().lexically_relative(mountPoint).string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "out"}));
    });
}

} // namespace
