// Runs against a file system mounted read-only, or full: the reports say so rather than blaming
// permissions or giving the system's words.
#include <algorithm>
#include <cerrno>
#include <cstdio>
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
            EXPECT_EQ(notWritten[0].reason, c.destination == Destination::InPlace
                                                ? "只读文件系统"
                                                : "结果文件夹：只读文件系统");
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

// A full file system: the file converted in place stays (and so does its backup's place), a
// copy into a folder there is not made, and each says that the disk is full.
TEST(ReadOnlyFileSystemTest, WritesOntoAFullFileSystemSayTheDiskIsFull) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a file system needs root";
    }
    TempDir dir;
    const std::string mountPoint = dir.File("full");
    ASSERT_TRUE(fs::create_directory(mountPoint));
    WriteFileBytes(dir.File("a.txt"), kGbk);
    test::RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0) {
            GTEST_SKIP() << "no mount namespace of our own here: " << std::strerror(errno);
        }
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0)
            << std::strerror(errno);
        if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        const std::string file = mountPoint + "/a.txt";
        WriteFileBytes(file, kGbk);
        ASSERT_TRUE(fs::create_directory(mountPoint + "/out"));
        // Everything else the file system holds goes to a filler.
        {
            std::FILE* filler = std::fopen((mountPoint + "/filler").c_str(), "wb");
            ASSERT_NE(filler, nullptr);
            const std::string block(4096, 'x');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                   std::fflush(filler) == 0) {
            }
            std::fclose(filler);
        }

        const struct {
            const char* name;
            std::string source;
            Destination destination;
            std::string backupSuffix;
            const char* reason;
        } cases[] = {
            {"in place", file, Destination::InPlace, "", "磁盘已满"},
            {"in place with a backup", file, Destination::InPlace, kBackupSuffix,
             "备份文件：磁盘已满"},
            {"into a folder there", dir.File("a.txt"), Destination::Folder, "",
             "结果文件夹：磁盘已满"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ConversionOptions options;
            options.inputEncoding = EncodingAnsi;
            options.outputEncoding = EncodingUtf8;
            options.destination = c.destination;
            options.outputFolder = mountPoint + "/out";
            options.backupSuffix = c.backupSuffix;
            BatchObserver observer;

            const BatchSummary summary =
                ConvertFiles(std::vector<std::string>{c.source}, options, observer);

            EXPECT_EQ(summary.written, 0u);
            ASSERT_EQ(summary.failed.size(), 1u);
            EXPECT_EQ(summary.failed[0].reason, c.reason);
            EXPECT_BYTES_EQ(kGbk, ReadFileBytes(c.source));
        }
        EXPECT_FALSE(fs::exists(mountPoint + "/a.txt.bak"));
        EXPECT_TRUE(fs::is_empty(mountPoint + "/out"));
    });
}

} // namespace
