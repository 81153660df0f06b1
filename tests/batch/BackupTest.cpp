// Backups of files replaced in place: written beside the file, as it was, before it is replaced,
// and only when it is replaced.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/BatchRun.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace qinghe::batch {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc\n"; // "中文 abc" in code page 936
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc\n";
const std::string kUtf8Mark = "\xEF\xBB\xBF";

class Recorder : public BatchObserver {
public:
    std::vector<FileOutcome> outcomes;
    void FileFinished(std::size_t, const FileOutcome& outcome) override {
        outcomes.push_back(outcome);
    }
};

ConversionOptions InPlaceWithBackup(TextEncoding to) {
    ConversionOptions options;
    options.outputEncoding = to;
    options.mark = engine::MarkChoice::Without;
    options.backupSuffix = kBackupSuffix;
    return options;
}

long long ModifiedNs(const std::string& path) {
    platform::FileIdentity identity;
    EXPECT_TRUE(platform::IdentityOf(path, identity)) << path;
    return identity.modifiedNs;
}

// Each file replaced has its old bytes beside it, as old as it was; a file that needs no
// replacing (already right, lossy in place, empty, a dry run) gets no backup.
TEST(BackupTest, OnlyFilesReplacedAreBackedUpAsTheyWere) {
    TempDir dir;
    std::string large; // converted in pieces
    while (large.size() < 3 * engine::kStreamPiece) {
        large += kGbk;
    }
    std::string largeUtf8;
    while (largeUtf8.size() < 3 * engine::kStreamPiece) {
        largeUtf8 += kUtf8;
    }
    const struct {
        const char* name;
        std::string bytes;
        bool replaced;
    } files[] = {
        {"gbk.txt", kGbk, true},     {"large.txt", large, true},
        {"right.txt", kUtf8, false}, {"right-large.txt", largeUtf8, false},
        {"empty.txt", "", false},
    };
    const long long old = 981173106LL * 1000000000; // 2001-02-03
    std::vector<std::string> paths;
    for (const auto& file : files) {
        paths.push_back(dir.File(file.name));
        WriteFileBytes(paths.back(), file.bytes);
        ASSERT_TRUE(platform::SetModifiedTime(paths.back(), old));
    }
    ConversionOptions options = InPlaceWithBackup(EncodingUtf8);
    options.dryRun = true;
    Recorder observer;
    ConvertFiles(paths, options, observer);
    for (const auto& file : files) {
        EXPECT_FALSE(fs::exists(dir.FsPath(std::string(file.name) + ".bak"))) << file.name;
    }

    options.dryRun = false;
    const BatchSummary summary = ConvertFiles(paths, options, observer);

    EXPECT_EQ(summary.written, 2u);
    EXPECT_EQ(summary.backedUp, 2u);
    EXPECT_NE(SummaryText(summary).find("\r\n改写前已备份 2 个文件"), std::string::npos)
        << SummaryText(summary);
    for (std::size_t i = 0; i < std::size(files); ++i) {
        SCOPED_TRACE(files[i].name);
        const std::string backup = paths[i] + ".bak";
        EXPECT_EQ(fs::exists(dir.FsPath(std::string(files[i].name) + ".bak")), files[i].replaced);
        EXPECT_EQ(observer.outcomes[std::size(files) + i].backup, files[i].replaced ? backup : "");
        if (files[i].replaced) {
            EXPECT_BYTES_EQ(files[i].bytes, ReadFileBytes(backup));
            EXPECT_EQ(ModifiedNs(backup), old);
            EXPECT_NE(ReadFileBytes(paths[i]), files[i].bytes);
        }
    }
    // Lossy in place, the file stays, and so no backup is needed.
    WriteFileBytes(dir.File("korean.txt"), "\xED\x95\x9C\n"); // 한
    const BatchSummary lossy = ConvertFiles(std::vector<std::string>{dir.File("korean.txt")},
                                            InPlaceWithBackup(EncodingAnsi), observer);
    EXPECT_EQ(lossy.skipped.size(), 1u);
    EXPECT_FALSE(fs::exists(dir.FsPath("korean.txt.bak")));
}

// A file of the backup's name is kept: one that holds the file's bytes already serves, anything
// else keeps the file from being replaced.
TEST(BackupTest, WhatLiesAtTheBackupsNameIsKept) {
    TempDir dir;
    WriteFileBytes(dir.File("same.txt"), kGbk);
    WriteFileBytes(dir.File("same.txt.orig"), kGbk);
    WriteFileBytes(dir.File("other.txt"), kGbk);
    WriteFileBytes(dir.File("other.txt.orig"), "my notes");
    ConversionOptions options = InPlaceWithBackup(EncodingUtf8);
    options.backupSuffix = ".orig";
    Recorder observer;

    const BatchSummary summary = ConvertFiles(
        std::vector<std::string>{dir.File("same.txt"), dir.File("other.txt")}, options, observer);

    EXPECT_EQ(summary.written, 1u);
    EXPECT_BYTES_EQ(kUtf8, ReadFileBytes(dir.File("same.txt")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("same.txt.orig")));
    ASSERT_EQ(summary.failed.size(), 1u);
    EXPECT_EQ(summary.failed[0].reason, "无法写入：备份文件 other.txt.orig 已存在且内容不同");
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("other.txt")));
    EXPECT_BYTES_EQ("my notes", ReadFileBytes(dir.File("other.txt.orig")));
}

// A link at the backup's name is never written through.
TEST(BackupTest, ALinkAtTheBackupsNameIsNotFollowed) {
    TempDir dir, elsewhere;
    WriteFileBytes(elsewhere.File("target.txt"), "keep me");
    WriteFileBytes(dir.File("linked.txt"), kGbk);
    MAKE_SYMLINK_OR_SKIP(elsewhere.File("target.txt"), dir.File("linked.txt.bak"));
    Recorder observer;
    const BatchSummary linked = ConvertFiles(std::vector<std::string>{dir.File("linked.txt")},
                                             InPlaceWithBackup(EncodingUtf8), observer);
    EXPECT_EQ(linked.written, 0u);
    EXPECT_EQ(linked.failed.size(), 1u);
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("linked.txt")));
    EXPECT_BYTES_EQ("keep me", ReadFileBytes(elsewhere.File("target.txt")));
}

#ifndef _WIN32 // permission bits
// A backup is no more readable than its file.
TEST(BackupTest, ABackupIsNoMoreReadableThanItsFile) {
    TempDir dir;
    WriteFileBytes(dir.File("private.txt"), kGbk);
    test::SetPermissions(dir.File("private.txt"), 0600);
    Recorder observer;
    ConvertFiles(std::vector<std::string>{dir.File("private.txt")}, InPlaceWithBackup(EncodingUtf8),
                 observer);
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("private.txt.bak")));
    EXPECT_EQ(test::PermissionsOf(dir.File("private.txt.bak")) & 0077, 0u);
}
#endif

} // namespace
} // namespace qinghe::batch
