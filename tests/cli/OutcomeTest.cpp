// What a run says and how it ends: outcomes that need nothing are no problems, every failure is
// named by its cause, and a run that wrote nothing names no folder.
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h> // mkfifo
#endif

#include <gtest/gtest.h>

#include "RunTool.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace qinghe::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc\n"; // "中文 abc" in code page 936
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc\n";

// Links to a file inside the folder, listed before and after it, and an empty file: the file is
// converted once, and the run ends well, naming what needed nothing and why.
TEST(OutcomeTest, LinksToAFileConvertedAndEmptyFilesNeedNothing) {
    TempDir dir;
    WriteFileBytes(dir.File("b.txt"), kGbk);
    WriteFileBytes(dir.File("empty.txt"), "");
    MAKE_SYMLINK_OR_SKIP("b.txt", dir.File("a-link.txt"));
    MAKE_SYMLINK_OR_SKIP("b.txt", dir.File("c-link.txt"));

    const CliRun run = RunTool({"--to", "utf8", "--no-bom", "-i", dir.Folder()});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_BYTES_EQ(kUtf8, ReadFileBytes(dir.File("b.txt")));
    EXPECT_TRUE(test::IsSymlink(dir.File("a-link.txt")));
    EXPECT_TRUE(run.out.starts_with("转换完成，总 4 个文件,已转换 1,")) << run.out;
    EXPECT_NE(run.out.find("\n无需转换 3 个文件：b.txt（已作为链接的目标在本次转换中处理）、"
                           "c-link.txt（链接指向的文件已在本次转换中处理）、empty.txt（为空）\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("跳过"), std::string::npos) << run.out;
}

// A run that writes nothing names no folder to look in and makes none; when all it met needed
// nothing, it ends well. Empty standard input gives empty output, as iconv does.
TEST(OutcomeTest, NothingWrittenNamesNoFolder) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.txt"), "");
    const CliRun empty = RunTool({"--to", "utf8", dir.Folder()});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.err, "");
    EXPECT_TRUE(empty.out.ends_with(" 毫秒\n\n无需转换 1 个文件：empty.txt（为空）\n"))
        << empty.out;
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果")));

    const CliRun missing = RunTool({"--to", "utf8", dir.File("missing.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "跳过 " + dir.File("missing.txt") + "：不存在\n");
    EXPECT_EQ(missing.out.find("转换后的文件保存目录"), std::string::npos) << missing.out;

    for (const char* to : {"utf8", "utf16le", "keep"}) {
        SCOPED_TRACE(to);
        const CliRun input = RunTool({"--to", to, "--bom", "-"}, "");
        EXPECT_EQ(input.status, 0);
        EXPECT_EQ(input.out, "");
        EXPECT_EQ(input.err, "");
    }
}

// A file marked read-only is not rewritten in place, and the report says why in those words.
TEST(OutcomeTest, AReadOnlyFileIsLeftAsItIs) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    test::SetPermissions(dir.File("a.txt"), 0444);
    const CliRun run = RunTool({"--to", "utf8", "-i", dir.File("a.txt")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "跳过 " + dir.File("a.txt") + "：文件只读\n");
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("a.txt")));
}

#ifndef _WIN32 // FIFOs, devices and permission bits
// Every failure names its cause in Chinese: what is missing, what is no regular file, what we may
// not read or write, and where the writing failed.
TEST(OutcomeTest, FailuresNameTheirCause) {
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo.txt").c_str(), 0600));
    const CliRun special =
        RunTool({"--to", "utf8", dir.File("missing.txt"), dir.File("fifo.txt"), "/dev/null"});
    EXPECT_EQ(special.status, 1);
    EXPECT_EQ(special.err, "跳过 " + dir.File("missing.txt") + "：不存在\n" + "跳过 " +
                               dir.File("fifo.txt") + "：不是普通文件\n" +
                               "跳过 /dev/null：不是普通文件\n");
    EXPECT_NE(special.out.find("跳过 3 个文件：missing.txt（不存在）、fifo.txt（不是普通文件）、"
                               "null（不是普通文件）"),
              std::string::npos)
        << special.out;

    // For everyone to reach, as the run may be another user's: a file nobody may read, a folder
    // of files nobody may add to, and a file there that anyone may write.
    fs::create_directory(dir.FsPath("locked"));
    WriteFileBytes(dir.File("secret.txt"), kGbk);
    WriteFileBytes(dir.File("locked/open.txt"), kGbk);
    test::SetPermissions(dir.File("secret.txt"), 0);
    test::SetPermissions(dir.File("locked/open.txt"), 0666);
    test::SetPermissions(dir.File("locked"), 0555);
    test::SetPermissions(dir.Folder(), 0777);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"unreadable", {dir.File("secret.txt")}, "跳过 " + dir.File("secret.txt") + "：没有权限\n"},
        {"folder not writable, in place",
         {"-i", dir.File("locked/open.txt")},
         "失败 " + dir.File("locked/open.txt") + "：没有权限\n"},
        {"result folder not writable",
         {dir.File("locked/open.txt")},
         "失败 " + dir.File("locked/open.txt") + "：结果文件夹：没有权限\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunUnprivileged([&] {
            std::vector<std::string> args = {"--to", "utf8"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            const CliRun run = RunTool(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.err);
        });
    }
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("locked/open.txt")));
    EXPECT_FALSE(fs::exists(dir.FsPath("locked/转换结果")));
}
#endif

// --backup keeps each file replaced beside it, under the suffix asked for; without --in-place it
// has nothing to do and is refused.
TEST(OutcomeTest, BackupsKeepTheFilesReplaced) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    WriteFileBytes(dir.File("b.txt"), kGbk);

    const CliRun run = RunTool({"--to", "utf8", "--no-bom", "-i", "--backup", dir.File("a.txt")});
    const CliRun named =
        RunTool({"--to", "utf8", "--no-bom", "-i", "--backup=.orig", dir.File("b.txt")});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\n改写前已备份 1 个文件\n"), std::string::npos) << run.out;
    EXPECT_BYTES_EQ(kUtf8, ReadFileBytes(dir.File("a.txt")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("a.txt.bak")));
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("b.txt.orig")));
    EXPECT_FALSE(fs::exists(dir.FsPath("b.txt.bak")));

    // A second conversion would put other bytes where the first backup is: the file stays.
    const CliRun again = RunTool({"--to", "utf16le", "-i", "--backup", dir.File("a.txt")});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err,
              "失败 " + dir.File("a.txt") + "：无法写入：备份文件 a.txt.bak 已存在且内容不同\n");
    EXPECT_BYTES_EQ(kUtf8, ReadFileBytes(dir.File("a.txt")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("a.txt.bak")));
}

// A folder as people have it, converted in place as the README shows: scripts, JSON and a UTF-8
// page stay byte for byte, the GBK page and text become UTF-8 (the page saying so), the empty file
// and a link to a file converted need nothing, the binary is left alone and named; then line
// breaks for Linux, and a third run finds everything as wanted. Each summary and status says
// exactly that.
TEST(OutcomeTest, ANewUsersFolderChangesOnlyWhatWasAskedFor) {
    TempDir dir;
    const std::string gbkPage = "<!DOCTYPE html>\n<html><head><meta charset=\"gb2312\"></head>"
                                "<body>\xD6\xD0\xCE\xC4</body></html>\n";
    const std::string untouched[][2] = {
        {"run.sh", "#!/bin/sh\necho hi\n"},
        {"data.json", "{\"\xE5\x90\x8D\": \"\xE4\xB8\xAD\xE6\x96\x87\"}\n"},
        {"utf8.html", "<!DOCTYPE html>\n<meta charset=\"utf-8\"><p>\xE4\xB8\xAD\xE6\x96\x87</p>\n"},
    };
    for (const auto& [name, bytes] : untouched) {
        WriteFileBytes(dir.File(name), bytes);
    }
    WriteFileBytes(dir.File("table.csv"), "a,b\r\n\xE4\xB8\xAD,\xE6\x96\x87\r\n");
    WriteFileBytes(dir.File("gbk.html"), gbkPage);
    WriteFileBytes(dir.File("dos.txt"), "\xD6\xD0\xCE\xC4\r\n\xCE\xC4\r\n");
    WriteFileBytes(dir.File("empty.txt"), "");
    WriteFileBytes(dir.File("image.bin"), "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0"s);
    const bool linked = test::MakeSymlink("dos.txt", dir.File("link.txt"));
    const std::vector<std::string> args = {"--to", "utf8", "--no-bom", "-i", "-r", "-f", "*"};
    auto run = [&](std::vector<std::string> more) {
        more.insert(more.begin(), args.begin(), args.end());
        more.push_back(dir.Folder());
        return RunTool(more);
    };
    const std::string binary = "跳过 1 个文件：image.bin（含有二进制内容或不是所选编码）";

    const CliRun first = run({});

    EXPECT_EQ(first.status, 1); // the binary file
    EXPECT_EQ(first.err, "跳过 " + dir.File("image.bin") + "：含有二进制内容或不是所选编码\n");
    for (const auto& [name, bytes] : untouched) {
        EXPECT_BYTES_EQ(bytes, ReadFileBytes(dir.File(name))) << name;
    }
    EXPECT_BYTES_EQ("<!DOCTYPE html>\n<html><head><meta charset=\"UTF-8\"></head>"
                    "<body>\xE4\xB8\xAD\xE6\x96\x87</body></html>\n",
                    ReadFileBytes(dir.File("gbk.html")));
    EXPECT_BYTES_EQ("\xE4\xB8\xAD\xE6\x96\x87\r\n\xE6\x96\x87\r\n",
                    ReadFileBytes(dir.File("dos.txt")));
    EXPECT_TRUE(first.out.starts_with("转换完成，总 " + std::to_string(linked ? 9 : 8) +
                                      " 个文件,已转换 2,"))
        << first.out;
    for (const std::string& line :
         {"转换后的文件保存目录：" + dir.Folder(),
          std::string("另有 4 个文件已是所要的结果，未改动"),
          std::string("已改写编码声明 1 个文件：gbk.html（gb2312 → UTF-8）"),
          std::string(linked ? "无需转换 2 个文件：empty.txt（为空）、link.txt（链接指向的文件已在"
                               "本次转换中处理）"
                             : "无需转换 1 个文件：empty.txt（为空）"),
          binary}) {
        EXPECT_NE(first.out.find(line), std::string::npos) << line << "\n" << first.out;
    }

    const CliRun second = run({"--eol", "lf"});

    EXPECT_EQ(second.status, 1);
    EXPECT_BYTES_EQ("\xE4\xB8\xAD\xE6\x96\x87\n\xE6\x96\x87\n", ReadFileBytes(dir.File("dos.txt")));
    EXPECT_BYTES_EQ("a,b\n\xE4\xB8\xAD,\xE6\x96\x87\n", ReadFileBytes(dir.File("table.csv")));
    EXPECT_NE(second.out.find(",已转换 2,"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("其中 2 个文件改写了换行符"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("另有 4 个文件已是所要的结果，未改动"), std::string::npos)
        << second.out;

    const CliRun third = run({"--eol", "lf"});

    EXPECT_EQ(third.status, 1);
    EXPECT_NE(third.out.find(",已转换 0,"), std::string::npos) << third.out;
    EXPECT_NE(third.out.find("另有 6 个文件已是所要的结果，未改动"), std::string::npos)
        << third.out;
    EXPECT_EQ(third.out.find("转换后的文件保存目录"), std::string::npos) << third.out;
    EXPECT_NE(third.out.find(binary), std::string::npos) << third.out;
}

} // namespace
} // namespace qinghe::cli
