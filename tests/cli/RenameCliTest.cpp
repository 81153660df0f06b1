// --rename-from: what a run says of the names it makes UTF-8 or leaves, and how it ends. Names that
// are not UTF-8 exist on Linux only.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "RunTool.h"
#include "support/TestSupport.h"

namespace qinghe::cli {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kGbk = "\xD6\xD0\xCE\xC4\n";    // "中文" in code page 936
const std::string kFolder = "\xD7\xCA\xC1\xCF";   // 资料 in GBK
const std::string kFile = "\xB2\xE2\xCA\xD4.txt"; // 测试.txt in GBK

TEST(RenameCliTest, DryRunTellsEachRenameAndTheRunEndsByWhatWasLeft) {
    TempDir dir;
    fs::create_directory(dir.FsPath(kFolder));
    WriteFileBytes(dir.File(kFolder + "/" + kFile), kGbk);
    WriteFileBytes(dir.File(kFile), kGbk);
    WriteFileBytes(dir.File("测试.txt"), "taken");
    const std::string shownFolder = dir.Folder() + "/\\xD7\\xCA\\xC1\\xCF";
    const std::string shownFile = "\\xB2\\xE2\\xCA\\xD4.txt";
    const std::vector<std::string> args = {"--to", "utf8", "--rename-from", "gbk",
                                           "-i",   "-r",   dir.Folder()};

    std::vector<std::string> dry = args;
    dry.push_back("--dry-run");
    const CliRun foretold = RunTool(dry);
    EXPECT_EQ(foretold.status, 1);
    EXPECT_NE(foretold.out.find("\n改名\t" + shownFolder + "/" + shownFile +
                                " -> 测试.txt\n改名\t" + shownFolder + " -> 资料\n未改名\t" +
                                dir.Folder() + "/" + shownFile + "：新名称已存在\n"),
              std::string::npos)
        << foretold.out;
    EXPECT_NE(foretold.out.find("\n将改为 UTF-8 名称 2 个文件或文件夹\n未改名 1 个文件或文件夹：" +
                                shownFile + "（新名称已存在）\n"),
              std::string::npos)
        << foretold.out;
    EXPECT_TRUE(fs::exists(dir.FsPath(kFolder + "/" + kFile)));

    const CliRun run = RunTool(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "未改名 " + dir.Folder() + "/" + shownFile + "：新名称已存在\n");
    EXPECT_EQ(ReadFileBytes(dir.File("资料/测试.txt")), "中文\n");
    EXPECT_EQ(ReadFileBytes(dir.File("测试.txt")), "taken");
    // A real run says each rename too: the only record of the old names.
    EXPECT_NE(run.out.find("已改名\t" + shownFolder + " -> 资料\n"), std::string::npos) << run.out;

    // With the name free, every name is made UTF-8 and the run ends well.
    fs::remove(dir.FsPath("测试.txt"));
    const CliRun again = RunTool(args);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(ReadFileBytes(dir.File("测试.txt")), "中文\n");
}

TEST(RenameCliTest, UsageErrors) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--rename-from", "latin1", "."}, "不认识的文件名编码：latin1"},
        {{"--rename-from", "gbk", "--detect", "."}, "不能同用"},
        {{"--rename-from", "gbk", "-"}, "--rename-from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const CliRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace qinghe::cli
