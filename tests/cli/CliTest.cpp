#include "cli/Cli.h"

#include <filesystem>
#include <optional>
#include <sstream>
#ifndef _WIN32
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "RunTool.h"
#include "platform/FileSystem.h"
#include "platform/Spool.h"
#include "support/TestSupport.h"

namespace qinghe::cli {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc"; // "中文 abc" in code page 936
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc";
const std::string kUtf8Mark = "\xEF\xBB\xBF";

TEST(CliTest, UsageErrorsAndHelp) {
    struct UsageCase {
        const char* name;
        std::vector<std::string> args;
        const char* says; // in Chinese, whoever wrote the check
    };
    const UsageCase cases[] = {
        {"NoPath", {}, "用法错误：缺少要转换的文件或文件夹\n用 --help 查看用法。\n"},
        {"UnknownOption", {"--frobnicate", "a.txt"}, "用法错误：未知选项：--frobnicate\n"},
        {"UnknownOptionsWithoutPath", {"--frob", "-x"}, "用法错误：未知选项：--frob -x\n"},
        {"UnknownOptionWithValue", {"--frob=3", "a.txt"}, "用法错误：未知选项：--frob=3\n"},
        {"BackupWithoutInPlace", {"--backup", "a.txt"}, "--backup 只能与 --in-place 同用"},
        {"UnknownLineEnding", {"--eol", "cr", "a.txt"}, "用法错误：--eol：不认识的换行符：cr\n"},
        {"MarkAndNoMark", {"--bom", "--no-bom", "a.txt"}, "不能同用"},
        {"UnknownEncoding", {"--to", "latin1", "a.txt"}, "用法错误：--to：不认识的编码：latin1\n"},
        {"MissingValue", {"a.txt", "--to"}, "用法错误：--to 缺少值\n"},
        {"UnknownScript",
         {"--script", "x2y", "a.txt"},
         "用法错误：--script：不认识的繁简转换方式：x2y"},
        {"UnknownRegion",
         {"--script", "s2t", "--region", "cn", "a.txt"},
         "用法错误：--region：不认识的地区：cn\n"},
        {"RegionWithoutScript", {"--region", "tw", "a.txt"}, "用法错误：--region：只能与"},
        {"RegionWithCodePageMode", {"--script", "t2big5", "--region", "tw", "a.txt"}, "只能与"},
        {"RegionWithRegionalMode", {"--script", "s2twp", "--region", "hk", "a.txt"}, "只能与"},
        {"InPlaceAndOutputDir", {"--in-place", "-o", "out", "a.txt"}, "不能同用"},
        {"StdinWithOthers", {"-", "a.txt"}, "用法错误："},
        {"StdinInPlace", {"--in-place", "-"}, "用法错误："},
        {"StdinDryRun", {"--dry-run", "-"}, "--dry-run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run = RunTool(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(run.err.starts_with("用法错误：")) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    CliRun version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("qinghe-cli 1.")) << version.out;
    CliRun help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word :
         {"--from",       "--to",       "--script", "--filter", "--recursive",
          "--output-dir", "--in-place", "--detect", "--quiet",  "--verbose",
          "--backup",     "--bom",      "--no-bom", "--eol",    "--keep-declarations",
          "s2big5",       "s2twp",      "s2hk",     "tw2sp",    "hk2s",
          "--region",     "utf16be",    "示例"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // Options are named as they are typed, and every word of the help is Chinese, CLI11's own too.
    for (const char* line : {"\n用法：qinghe-cli [选项] 路径...\n", "\n参数：\n", "\n选项：\n",
                             "\n  路径...（必需）  ", "\n  --from 编码=auto  ",
                             "\n  --backup[=后缀] 须与 --in-place 同用\n",
                             "\n  -o,--output-dir 文件夹 不能与 --in-place 同用\n"}) {
        EXPECT_NE(help.out.find(line), std::string::npos) << line << help.out;
    }
    for (const char* english : {"PATH", "ENCODING", "SUFFIX", "PATTERN", "MODE", "DIR", "EOL",
                                "TEXT", "REQUIRED", "Excludes", "Needs", "Usage", ": "}) {
        EXPECT_EQ(help.out.find(english), std::string::npos) << english;
    }
    // Examples as the system's shell takes them: cmd.exe passes single quotes on as they are.
#ifdef _WIN32
    EXPECT_NE(help.out.find(" -r -f \"*.htm*\" D:\\文档\\旧网页\n"), std::string::npos);
    EXPECT_NE(help.out.find("写入 docs\\转换结果\\："), std::string::npos);
    EXPECT_EQ(help.out.find('\''), std::string::npos);
#else
    EXPECT_NE(help.out.find(" -r -f '*.htm*' ~/文档/旧网页\n"), std::string::npos);
    EXPECT_NE(help.out.find("写入 docs/转换结果/："), std::string::npos);
#endif
    // Every description starts at the same column on the screen, where a Chinese character takes
    // two: on the option's line after two spaces or more, or on the next line.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t gap = line.find("  ", 2);
        if (line.starts_with("  ") && line[2] != ' ' && gap != std::string::npos) {
            const std::size_t text = line.find_first_not_of(' ', gap);
            EXPECT_EQ(DisplayWidth(line.substr(0, text)), 30u) << line;
        }
    }
}

// Each name of --script, alone or with --region, is one mode and region; a region goes only with
// a mode that maps script and names none itself.
TEST(CliTest, ScriptNamesAndRegionsGiveTheirModeAndRegion) {
    using enum ScriptRegion;
    struct Case {
        const char* script;
        const char* region;
        std::optional<ScriptChoice> expected;
    };
    const Case cases[] = {
        {"none", "", ScriptChoice{ScriptNone, Standard}},
        {"s2t", "", ScriptChoice{SimplifiedToTraditional, Standard}},
        {"t2s", "", ScriptChoice{TraditionalToSimplified, Standard}},
        {"s2big5", "", ScriptChoice{SimplifiedToBig5, Standard}},
        {"t2big5", "", ScriptChoice{TraditionalToBig5, Standard}},
        {"big52s", "", ScriptChoice{Big5ToSimplified, Standard}},
        {"big52t", "", ScriptChoice{Big5ToTraditional, Standard}},
        {"s2twp", "", ScriptChoice{SimplifiedToTraditional, Taiwan}},
        {"s2hk", "", ScriptChoice{SimplifiedToTraditional, HongKong}},
        {"tw2sp", "", ScriptChoice{TraditionalToSimplified, Taiwan}},
        {"hk2s", "", ScriptChoice{TraditionalToSimplified, HongKong}},
        {"s2t", "tw", ScriptChoice{SimplifiedToTraditional, Taiwan}},
        {"t2s", "hk", ScriptChoice{TraditionalToSimplified, HongKong}},
        {"s2big5", "tw", ScriptChoice{SimplifiedToBig5, Taiwan}},
        {"big52s", "hk", ScriptChoice{Big5ToSimplified, HongKong}},
        {"none", "tw", std::nullopt},
        {"t2big5", "tw", std::nullopt},
        {"big52t", "hk", std::nullopt},
        {"s2twp", "tw", std::nullopt},
        {"hk2s", "hk", std::nullopt},
        {"s2t", "cn", std::nullopt},
        {"S2T", "", std::nullopt},
        {"s2tw", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.region);
        const std::optional<ScriptChoice> got = ScriptChoiceOf(c.script, c.region);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->mode, c.expected->mode);
            EXPECT_EQ(got->region, c.expected->region);
        }
    }
}

TEST(CliTest, FolderGoesIntoResultFolderByDefault) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    WriteFileBytes(dir.File("b.TXT"), kGbk);
    WriteFileBytes(dir.File("c.log"), kGbk);

    CliRun run = RunTool({"--to", "utf8", "--bom", dir.Folder()});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/a.txt")));
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/b.TXT")));
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果/c.log")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("a.txt")));
    EXPECT_TRUE(run.out.starts_with("转换完成，总 2 个文件,已转换 2,总耗时 ")) << run.out;
    EXPECT_TRUE(run.out.ends_with("\n\n转换后的文件保存目录：" + dir.File("转换结果/") + "\n"))
        << run.out;
    EXPECT_EQ(run.err, "");
}

// A folder given without a matching file is named, not passed over; with nothing at all to
// convert the run is a failure.
TEST(CliTest, FoldersWithoutMatchingFilesAreNamed) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    fs::create_directory(dir.FsPath("logs"));
    WriteFileBytes(dir.File("logs/x.log"), kGbk);
    const std::string note = "注意 " + dir.File("logs") + "：没有找到与 *.txt 匹配的文件\n";

    CliRun run = RunTool({"--to", "utf8", "--bom", dir.File("logs"), dir.File("a.txt")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, note);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/a.txt")));

    run = RunTool({"--to", "utf8", dir.File("logs")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, note + "没有找到要转换的文件\n");

    // A folder whose files were taken already, as a subfolder of one given before, has them.
    run = RunTool({"-n", "-r", "-f", "*.log", dir.Folder(), dir.File("logs")});
    EXPECT_EQ(run.err, "");
}

TEST(CliTest, InPlaceRecursiveWithFilterAndScript) {
    TempDir dir;
    fs::create_directories(dir.FsPath("sub/deeper"));
    const std::string simplified = "\xBA\xBA\xD7\xD6\xCA\xC7\xD6\xD0\xCE\xC4";  // 汉字是中文
    const std::string traditional = "\x9D\x68\xD7\xD6\xCA\xC7\xD6\xD0\xCE\xC4"; // 漢字是中文
    WriteFileBytes(dir.File("top.htm"), simplified);
    WriteFileBytes(dir.File("sub/deeper/low.HTML"), simplified);
    WriteFileBytes(dir.File("sub/skip.txt"), simplified);
    TempDir outside; // reached only through a link to a folder, which is never entered
    WriteFileBytes(outside.File("far.htm"), simplified);
    test::MakeSymlink(outside.Folder(), dir.File("sub/link"), true); // where links can be made

    CliRun run =
        RunTool({"--script", "s2t", "--in-place", "-r", "--filter", "*.htm*", "-q", dir.Folder()});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ""); // quiet: nothing but problems
    EXPECT_BYTES_EQ(traditional, ReadFileBytes(dir.File("top.htm")));
    EXPECT_BYTES_EQ(traditional, ReadFileBytes(dir.File("sub/deeper/low.HTML")));
    EXPECT_BYTES_EQ(simplified, ReadFileBytes(dir.File("sub/skip.txt")));
    EXPECT_BYTES_EQ(simplified, ReadFileBytes(outside.File("far.htm")));
}

// The region named reaches the conversion, in both directions; without one the words stay.
TEST(CliTest, RegionalScriptNamesReachTheConversion) {
    TempDir dir;
    WriteFileBytes(dir.File("简.txt"), "软件和鼠标，的士，为里着");
    WriteFileBytes(dir.File("台.txt"), "軟體和滑鼠，計程車");
    WriteFileBytes(dir.File("港.txt"), "鼠標着裏");
    struct Case {
        std::vector<std::string> script;
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {{"--script", "s2t"}, "简.txt", "軟件和鼠標，的士，為裡著"},
        {{"--script", "s2twp"}, "简.txt", "軟體和滑鼠，計程車，為裡著"},
        {{"--script", "s2t", "--region", "tw"}, "简.txt", "軟體和滑鼠，計程車，為裡著"},
        {{"--script", "s2hk"}, "简.txt", "軟件和鼠標，的士，為裏着"},
        {{"--script", "tw2sp"}, "台.txt", "软件和鼠标，出租车"},
        {{"--script", "t2s", "--region", "tw"}, "台.txt", "软件和鼠标，出租车"},
        {{"--script", "hk2s"}, "港.txt", "鼠标着里"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.script;
        args.insert(args.end(), {"--from", "utf8", "-o", dir.File("out"), dir.File(c.file)});
        SCOPED_TRACE(args[1] + " " + c.file);
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_BYTES_EQ(c.expected, ReadFileBytes(dir.File("out/") + c.file));
    }
}

// A source tree converted to UTF-8 in place, as people convert code whose comments were written
// in GBK: the GBK file is converted, the UTF-8 file with a copyright sign and the ASCII table are
// left byte for byte as they were, and nothing is skipped.
TEST(CliTest, SourceTreeToUtf8ConvertsOnlyWhatNeedsIt) {
    TempDir dir;
    std::string code;
    for (int k = 0; k < 40; ++k) {
        code += "int f" + std::to_string(k) + "(void) { return " + std::to_string(k) + "; }\n";
    }
    const std::string copyright = "/* Copyright \xC2\xA9 2001 Red Hat, Inc. */\n" + code;
    const std::string table = "NAME      SIZE\nalpha       12\nbeta      3456\n";
    fs::create_directories(dir.FsPath("src"));
    fs::create_directories(dir.FsPath("doc"));
    WriteFileBytes(dir.File("src/copyright.c"), copyright);
    WriteFileBytes(dir.File("src/comment.c"), code + "// \xB3\xF5\xCA\xBC\xBB\xAF\n" + code);
    WriteFileBytes(dir.File("doc/sizes.txt"), table);

    CliRun run = RunTool({"--to", "utf8", "--no-bom", "-i", "-r", "-f", "*", dir.Folder()});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_BYTES_EQ(copyright, ReadFileBytes(dir.File("src/copyright.c")));
    EXPECT_BYTES_EQ(code + "// \xE5\x88\x9D\xE5\xA7\x8B\xE5\x8C\x96\n" + code, // 初始化
                    ReadFileBytes(dir.File("src/comment.c")));
    EXPECT_BYTES_EQ(table, ReadFileBytes(dir.File("doc/sizes.txt")));
}

TEST(CliTest, OutputDirKeepsRelativePathsAndSkipsItsOwnFiles) {
    TempDir dir;
    fs::create_directories(dir.FsPath("src/a"));
    WriteFileBytes(dir.File("src/x.txt"), kGbk);
    WriteFileBytes(dir.File("src/a/x.txt"), kGbk);
    std::string out = dir.File("src/out");

    CliRun first = RunTool({"--to", "utf16le", "--bom", "-r", "-o", out, dir.File("src")});
    CliRun second = RunTool({"--to", "utf16le", "--bom", "-r", "-o", out, dir.File("src")});

    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 0) << second.err;
    std::string expected = "\xFF\xFE\x2D\x4E\x87\x65\x20\x00\x61\x00\x62\x00\x63\x00"s;
    EXPECT_BYTES_EQ(expected, ReadFileBytes(out + "/x.txt"));
    EXPECT_BYTES_EQ(expected, ReadFileBytes(out + "/a/x.txt"));
    EXPECT_FALSE(fs::exists(
        platform::PathOf(out + "/out"))); // the second run did not take the results as input
    EXPECT_NE(second.out.find("总 2 个文件,已转换 2"), std::string::npos) << second.out;
}

// Two files of one name in different folders can be told apart in the summary: they are named by
// their path below the folder converted. Empty files need nothing done: no problem, and nothing
// written, so no folder named.
TEST(CliTest, RecursiveSummariesNameFilesBelowTheFolder) {
    TempDir dir;
    fs::create_directories(dir.FsPath("a"));
    fs::create_directories(dir.FsPath("b"));
    WriteFileBytes(dir.File("a/readme.txt"), "");
    WriteFileBytes(dir.File("b/readme.txt"), "");
    const CliRun run = RunTool({"--to", "utf8", "-r", dir.Folder()});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string a = platform::Utf8Of(platform::PathOf("a/readme.txt").make_preferred());
    const std::string b = platform::Utf8Of(platform::PathOf("b/readme.txt").make_preferred());
    EXPECT_NE(run.out.find("\n\n无需转换 2 个文件：" + a + "（为空）、" + b + "（为空）\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("转换后的文件保存目录"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果")));
}

// A dry run reads and converts everything, writes nothing (no result folder either), tells for each
// file what a real run would do, and ends as that run would.
TEST(CliTest, DryRunWritesNothingAndForetellsEachFile) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    WriteFileBytes(dir.File("b.txt"), kUtf8Mark + kUtf8);
    WriteFileBytes(dir.File("e.txt"), "");
    WriteFileBytes(dir.File("x.txt"), "AB\0CD\x01\x02"s);
    const std::string binary = "跳过\t" + dir.File("x.txt") + "：含有二进制内容或不是所选编码\n";
    platform::FileIdentity before;
    ASSERT_TRUE(platform::IdentityOf(dir.File("a.txt"), before));

    for (const bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "into the result folder");
        std::vector<std::string> args = {"--to", "utf8", "-n", dir.Folder()};
        if (inPlace) {
            args.insert(args.begin(), "-i");
        }
        const CliRun run = RunTool(args);
        EXPECT_EQ(run.status, 1); // x.txt would be skipped
        const std::string written = inPlace ? dir.File("a.txt") : dir.File("转换结果/a.txt");
        EXPECT_NE(run.out.find("写入\t" + written + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(inPlace ? "不变\t" + dir.File("b.txt") + "\n"
                                       : "写入\t" + dir.File("转换结果/b.txt") + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("无需转换\t" + dir.File("e.txt") + "：为空\n"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find(binary), std::string::npos) << run.out;
        // In place, the file already right is counted apart.
        EXPECT_NE(run.out.find(inPlace ? "预演完成（未写入任何文件），总 4 个文件,将转换 1,"
                                       : "预演完成（未写入任何文件），总 4 个文件,将转换 2,"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(run.out.find("另有 1 个文件已是所要的结果，不会改动") != std::string::npos,
                  inPlace)
            << run.out;
    }
    // Quiet, it tells only the problems.
    const CliRun quiet = RunTool({"--to", "utf8", "-n", "-q", dir.Folder()});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, binary);
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果")));
    EXPECT_BYTES_EQ(kGbk, ReadFileBytes(dir.File("a.txt")));
    platform::FileIdentity after;
    ASSERT_TRUE(platform::IdentityOf(dir.File("a.txt"), after));
    EXPECT_TRUE(after.SameContentAs(before));
}

TEST(CliTest, KeepTimeGivesWrittenFilesTheirSourcesModificationTime) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    WriteFileBytes(dir.File("b.txt"), kGbk);
    const long long old = 981173106LL * 1000000000; // 2001-02-03
    for (const char* name : {"a.txt", "b.txt"}) {
        ASSERT_TRUE(platform::SetModifiedTime(dir.File(name), old));
    }
    const auto modified = [](const std::string& path) {
        platform::FileIdentity identity;
        EXPECT_TRUE(platform::IdentityOf(path, identity)) << path;
        return identity.modifiedNs;
    };
    EXPECT_EQ(RunTool({"--to", "utf8", "--keep-time", "-q", dir.File("a.txt")}).status, 0);
    EXPECT_EQ(modified(dir.File("转换结果/a.txt")), old);
    EXPECT_EQ(
        RunTool({"--to", "utf8", "--bom", "--keep-time", "-i", "-q", dir.File("a.txt")}).status, 0);
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("a.txt")));
    EXPECT_EQ(modified(dir.File("a.txt")), old);
    // Without it, a written file is as new as its writing.
    EXPECT_EQ(RunTool({"--to", "utf8", "-i", "-q", dir.File("b.txt")}).status, 0);
    EXPECT_GT(modified(dir.File("b.txt")), old);
}

TEST(CliTest, RecursiveRunsNeverTakeEarlierResultsAsInput) {
    TempDir dir;
    fs::create_directory(dir.FsPath("sub"));
    WriteFileBytes(dir.File("a.txt"), kGbk);
    WriteFileBytes(dir.File("sub/b.txt"), kGbk);

    CliRun first = RunTool({"--to", "utf8", "--bom", "-r", dir.Folder()});
    CliRun second = RunTool({"--to", "utf8", "--bom", "-r", dir.Folder()});

    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.out.find("总 2 个文件,已转换 2"), std::string::npos) << second.out;
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, ReadFileBytes(dir.File("转换结果/sub/b.txt")));
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果/转换结果")));
}

TEST(CliTest, ProblemsGoToStandardErrorAndExitOne) {
    TempDir dir;
    WriteFileBytes(dir.File("good.txt"), kGbk);
    WriteFileBytes(dir.File("empty.txt"), "");
    const std::string korean =
        "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xED\x85\x8D\xEC\x8A\xA4\xED\x8A\xB8";
    WriteFileBytes(dir.File("lossy.txt"), korean); // 한국어 텍스트: no place in code page 936

    CliRun run = RunTool({"--to", "ansi", "--in-place", dir.File("good.txt"), dir.File("empty.txt"),
                          dir.File("lossy.txt"), dir.File("missing.txt")});

    EXPECT_EQ(run.status, 1);
    // The empty file is no problem; the missing one is named by its cause alone.
    EXPECT_EQ(run.err,
              "跳过 " + dir.File("lossy.txt") +
                  "：转换会丢失字符，未改写：6 个字符无法用 ANSI 表示（第 1 行 “한”，第 1 行 “국”，"
                  "第 1 行 “어”…）"
                  "（加 --allow-lossy 可照样改写）\n" +
                  "跳过 " + dir.File("missing.txt") + "：不存在\n");
    EXPECT_NE(run.out.find("总 4 个文件,已转换 0"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("另有 1 个文件已是所要的结果，未改动"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("无需转换 1 个文件：empty.txt（为空）"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("跳过 2 个文件"), std::string::npos) << run.out;
    EXPECT_BYTES_EQ(korean, ReadFileBytes(dir.File("lossy.txt")));

    CliRun none = RunTool({dir.Folder() + "/nothing-here"});
    EXPECT_EQ(none.status, 1);
}

// Real sentences for detection.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}
const std::string kGbkSentence = FromHex( // 这是一个用简体中文写的句子，足够长了。
    "d5e2cac7d2bbb8f6d3c3bcf2cce5d6d0cec4d0b4b5c4bee4d7d3a3acd7e3b9bbb3a4c1cba1a3");
const std::string kBig5Sentence = FromHex( // 這是用繁體中文寫的句子，也夠長了。
    "b36fac4fa5cec163c5e9a4a4a4e5bc67aabaa579a46ca141a45db0f7aaf8a446a143");
const std::string kShiftJisSentence = FromHex( // これは日本語で書かれた文章です。
    "82b182ea82cd93fa967b8cea82c58f9182a982ea82bd95b68fcd82c582b78142");

TEST(CliTest, DetectPrintsEncodingsAndWritesNothing) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbkSentence);
    WriteFileBytes(dir.File("b.txt"), kUtf8);
    WriteFileBytes(dir.File("c.txt"), "\xFF\xFE"
                                      "A\0"s);
    WriteFileBytes(dir.File("d.txt"), "\xFE\xFF"
                                      "\0A"s);
    WriteFileBytes(dir.File("e.txt"), "");
    WriteFileBytes(dir.File("f.txt"), kBig5Sentence);
    WriteFileBytes(dir.File("g.txt"), kShiftJisSentence);
    WriteFileBytes(dir.File("h.txt"), "AB\0CD\x01\x02"s);
    WriteFileBytes(dir.File("i.txt"), "a\xC2\xA0"
                                      "b\n"); // UTF-8, or GBK with a stray byte?

    CliRun run = RunTool({"--detect", dir.Folder(), dir.File("missing.txt")});

    EXPECT_EQ(run.status, 1); // h.txt, i.txt and missing.txt would be skipped; e.txt needs nothing
    std::istringstream lines(run.out);
    std::vector<std::string> verdicts;
    for (std::string line; std::getline(lines, line);) {
        verdicts.push_back(
            line.substr(0, line.find(' ') < line.find('\t') ? line.find(' ') : line.find('\t')) +
            " " + platform::Utf8Of(platform::PathOf(line.substr(line.find('\t') + 1)).filename()));
    }
    EXPECT_EQ(verdicts,
              (std::vector<std::string>{"ansi a.txt", "utf8 b.txt", "utf16le c.txt",
                                        "utf16be d.txt", "empty e.txt", "big5 f.txt", "sjis g.txt",
                                        "binary h.txt", "unsure i.txt", "unreadable missing.txt"}));
    EXPECT_NE(run.out.find("utf16le 1.00\t"), std::string::npos) << run.out;
    // The lines that say why give the reason a run would give.
    for (const std::string& line :
         {"empty\t" + dir.File("e.txt"), "sjis 1.00\t" + dir.File("g.txt"),
          "binary\t" + dir.File("h.txt"), "unsure 无法确定编码，未转换\t" + dir.File("i.txt"),
          "unreadable 不存在\t" + dir.File("missing.txt")}) {
        EXPECT_NE(run.out.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_EQ(run.err, "跳过 " + dir.File("h.txt") + "：含有二进制内容或不是所选编码\n" + "跳过 " +
                           dir.File("i.txt") + "：无法确定编码，未转换\n" + "跳过 " +
                           dir.File("missing.txt") + "：不存在\n");
    EXPECT_FALSE(fs::exists(dir.FsPath("转换结果")));

    CliRun stdinRun = RunTool({"--detect", "-"}, kBig5Sentence);
    EXPECT_EQ(stdinRun.status, 0);
    EXPECT_TRUE(stdinRun.out.starts_with("big5 ")) << stdinRun.out;
    EXPECT_TRUE(stdinRun.out.ends_with("\t-\n")) << stdinRun.out;
    CliRun emptyInput = RunTool({"--detect", "-"}, "");
    EXPECT_EQ(emptyInput.status, 0);
    EXPECT_EQ(emptyInput.out, "empty\t-\n");
}

// With -v, --detect tells each text's byte-order mark and line breaks, UTF-16 read unit by unit
// (U+0D0A holds the bytes of CR and LF, and is no line break).
TEST(CliTest, DetectVerboseTellsMarksAndLineBreaks) {
    const struct {
        const char* name;
        std::string bytes;
        const char* verdict; // without the confidence
        const char* form;
    } cases[] = {
        {"Utf8MarkCrlf", kUtf8Mark + kUtf8 + "\r\nb\r\n", "utf8", "bom crlf"},
        {"Utf8Lf", kUtf8 + "\nb\n", "utf8", "no-bom lf"},
        {"GbkLoneCr", kGbkSentence + "\r" + kGbkSentence + "\r", "ansi", "no-bom cr"},
        {"GbkMixed", kGbkSentence + "\r\n" + kGbkSentence + "\n", "ansi", "no-bom mixed"},
        {"GbkCrThenLfApart", kGbkSentence + "\r" + kGbkSentence + "\n", "ansi", "no-bom mixed"},
        {"GbkNoBreak", kGbkSentence, "ansi", "no-bom none"},
        {"Utf16LeCrlf",
         "\xFF\xFE"
         "A\0\r\0\n\0"s,
         "utf16le", "bom crlf"},
        {"Utf16LeBreakBytesInAUnit",
         "\xFF\xFE"
         "A\0\x0A\x0D"s,
         "utf16le", "bom none"},
        {"Utf16BeLf",
         "\xFE\xFF"
         "\0A\0\n"s,
         "utf16be", "bom lf"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("a.txt"), c.bytes);
        const CliRun run = RunTool({"--detect", "-v", dir.File("a.txt")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.starts_with(std::string(c.verdict) + " ")) << run.out;
        EXPECT_TRUE(run.out.ends_with(std::string(" ") + c.form + "\t" + dir.File("a.txt") + "\n"))
            << run.out;
        const CliRun input = RunTool({"--detect", "-v", "-"}, c.bytes);
        EXPECT_EQ(input.out, run.out.substr(0, run.out.find('\t')) + "\t-\n");
    }
}

TEST(CliTest, DetectIntoAFailingOutputIsNoSuccess) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    std::string path = dir.File("a.txt");
    const char* argv[] = {"qinghe-cli", "--detect", path.c_str()};
    std::istringstream in;
    std::ostream broken(nullptr); // every write fails, as on a full disk
    std::ostringstream err;

    EXPECT_EQ(RunCli(3, argv, in, broken, err), 1);
}

TEST(CliTest, StandardInputToStandardOutput) {
    CliRun run = RunTool({"--to", "utf8", "--bom", "-"}, kGbk);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, run.out);
    // --utf8 is about the program's own text, on every system: the converted bytes stay the same.
    EXPECT_BYTES_EQ(run.out, RunTool({"--utf8", "--to", "utf8", "--bom", "-"}, kGbk).out);

    CliRun binary = RunTool({"-"}, "AB\0CD"s);
    EXPECT_EQ(binary.status, 1);
    EXPECT_EQ(binary.out, "");
    EXPECT_EQ(binary.err, "跳过 -：含有二进制内容或不是所选编码\n");
}

// Gives its text, then fails the next read as a broken pipe or device would.
class FailingInput : public std::streambuf {
public:
    explicit FailingInput(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string text_;
};

// Standard input beyond what is kept in memory: it and the result go through temporary files.
constexpr std::size_t kSpilledSize = platform::Spool::kMemoryBound + (2 << 20);

// "line 1: " and the text, line after line, until more than size bytes; every third line ends in
// CR LF, and every 997th holds odd too.
std::string ManyLines(const std::string& text, std::size_t size, const std::string& odd = {}) {
    std::string lines;
    for (std::size_t i = 1; lines.size() <= size; ++i) {
        lines += "line " + std::to_string(i) + ": " + text + (i % 997 == 0 ? odd : "") +
                 (i % 3 == 0 ? "\r\n" : "\n");
    }
    return lines;
}

TEST(CliTest, StandardInputThatFailsMidwayWritesNothing) {
    for (const std::string& text : {kGbk, ManyLines(kGbkSentence, kSpilledSize)}) {
        SCOPED_TRACE(text.size());
        FailingInput failing(text);
        std::istream in(&failing);
        std::ostringstream out, err;
        const char* argv[] = {"qinghe-cli", "--to", "utf8", "-"};

        int status = RunCli(4, argv, in, out, err);

        EXPECT_EQ(status, 1);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "无法完整读取标准输入\n");
    }
}

// A standard input too large for memory is converted as the same file is, byte for byte, with the
// same losses (their line numbers counted across the whole input) and the same verdict of --detect.
TEST(CliTest, LargeStandardInputConvertsAsTheFileDoes) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        bool lossy;
    } cases[] = {
        {"GbkToUtf8", {"--to", "utf8"}, ManyLines(kGbkSentence + kGbk, kSpilledSize), false},
        {"SimplifiedToTraditional",
         {"--script", "s2t"},
         ManyLines(kGbkSentence, kSpilledSize),
         false},
        {"Utf8ToAnsiLossy", {"--to", "ansi"}, ManyLines(kUtf8, kSpilledSize, emoji), true},
        {"Big5ToSimplifiedUtf16",
         {"--script", "big52s", "--from", "ansi", "--to", "utf16le"},
         ManyLines(kBig5Sentence, kSpilledSize),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File("a.txt"), c.input);
        std::vector<std::string> fileArgs = c.args;
        fileArgs.insert(fileArgs.end(), {"-q", "-o", dir.File("out"), dir.File("a.txt")});
        std::vector<std::string> streamArgs = c.args;
        streamArgs.push_back("-");

        const CliRun file = RunTool(fileArgs);
        const CliRun stream = RunTool(streamArgs, c.input);

        EXPECT_EQ(stream.status, c.lossy ? 1 : 0) << stream.err;
        EXPECT_EQ(stream.status, file.status) << stream.err;
        EXPECT_BYTES_EQ(ReadFileBytes(dir.File("out/a.txt")), stream.out);
        const std::string named = "有损 " + dir.File("a.txt") + "："; // the stream's is "-"
        EXPECT_EQ(stream.err, file.err.starts_with(named)
                                  ? "有损 -：" + file.err.substr(named.size())
                                  : file.err);
    }
    for (const std::string& sentence : {kGbkSentence, kBig5Sentence}) {
        TempDir dir;
        const std::string text = ManyLines(sentence, kSpilledSize);
        WriteFileBytes(dir.File("a.txt"), text);
        const CliRun file = RunTool({"--detect", dir.File("a.txt")});
        const CliRun stream = RunTool({"--detect", "-"}, text);
        EXPECT_EQ(stream.status, 0);
        EXPECT_EQ(stream.out, file.out.substr(0, file.out.find('\t')) + "\t-\n");
    }
}

// The variable that names the temporary folder.
#ifdef _WIN32
constexpr const char* kTemporaryFolder = "TMP";
#else
constexpr const char* kTemporaryFolder = "TMPDIR";
#endif

// A conversion of standard input that fails after its input went to a temporary file, or because
// the input or the result could not, writes nothing to standard output (--detect only its line
// for it); a small one needs no temporary folder at all.
TEST(CliTest, LargeStandardInputThatFailsWritesNothing) {
    const std::string large = ManyLines(kGbkSentence, kSpilledSize);
    const std::string ascii(platform::Spool::kMemoryBound * 3 / 4, 'a'); // twice that in UTF-16
    TempDir dir;
    const std::string missing = dir.File("gone");
    const std::string noFolder = "临时文件夹 " + missing + "：不存在";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        bool noTemporaryFolder;
        std::string err;
        std::string out = "";
    } cases[] = {
        {"BinaryNearTheEnd",
         {"--to", "utf8", "-"},
         large + "\0\n"s + kGbk,
         false,
         "跳过 -：含有二进制内容或不是所选编码\n"},
        {"InputCannotSpill",
         {"--to", "utf8", "-"},
         large,
         true,
         "无法完整读取标准输入（" + noFolder + "）\n"},
        {"ResultCannotSpill",
         {"--from", "ansi", "--to", "utf16le", "-"},
         ascii,
         true,
         "失败 -：无法暂存转换结果（" + noFolder + "）\n"},
        {"DetectCannotSpill",
         {"--detect", "-"},
         large,
         true,
         "跳过 -：无法打开，" + noFolder + "\n",
         "unreadable 无法打开，" + noFolder + "\t-\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<test::ScopedEnv> folder;
        if (c.noTemporaryFolder) {
            folder.emplace(kTemporaryFolder, missing);
        }
        const CliRun run = RunTool(c.args, c.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_BYTES_EQ(c.out, run.out);
        EXPECT_EQ(run.err, c.err);
    }
    test::ScopedEnv folder(kTemporaryFolder, missing);
    const CliRun small = RunTool({"--to", "utf8", "--bom", "-"}, kGbk);
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_BYTES_EQ(kUtf8Mark + kUtf8, small.out);
}

#ifndef _WIN32
// What qinghe-cli did as a process of its own with files for standard input and output.
struct FileRun {
    int status = -1;        // the exit status; -1 when it did not exit
    std::string err;        // empty when it went into the output file
    off_t inputOffset = -1; // where standard input's offset stood after it
};

// How the files are given to it.
struct Redirection {
    // Where standard input's offset stands: another reader took what came before.
    off_t inputOffset = 0;
    // `>>`; otherwise `>`, which empties the file.
    bool append = false;
    // Written into the output first: `{ printf head; qinghe-cli; } > out`.
    std::string_view head = "";
    // Standard error into the output file as well: `2>&1`.
    bool errorsToo = false;
    // The largest file it may write.
    rlim_t fileSize = RLIM_INFINITY;
};

// Runs qinghe-cli itself with standard input the file `input` and standard output the file
// `output`.
FileRun RunOnFiles(std::vector<std::string> args, const std::string& input,
                   const std::string& output, const Redirection& how = {}) {
    args.insert(args.begin(), QINGHE_CLI_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    FileRun run;
    const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(output.c_str(),
                         O_WRONLY | O_CREAT | O_CLOEXEC | (how.append ? O_APPEND : O_TRUNC), 0644);
    std::FILE* err = std::tmpfile();
    const bool ready =
        in >= 0 && out >= 0 && err != nullptr &&
        lseek(in, how.inputOffset, SEEK_SET) == how.inputOffset &&
        write(out, how.head.data(), how.head.size()) == static_cast<ssize_t>(how.head.size());
    EXPECT_TRUE(ready) << "cannot open the standard files";
    std::fflush(nullptr);
    const pid_t pid = ready ? fork() : -1;
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
        dup2(how.errorsToo ? out : fileno(err), 2);
        signal(SIGXFSZ, SIG_DFL); // the program is to cope with the default, which ends a process
        const rlimit limit{how.fileSize, how.fileSize};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(124);
        }
        execv(argv[0], argv.data());
        _exit(126);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.status = WEXITSTATUS(status);
    }
    run.inputOffset = lseek(in, 0, SEEK_CUR);
    close(in);
    close(out);
    if (err != nullptr) {
        std::rewind(err);
        for (int c; (c = std::fgetc(err)) != EOF;) {
            run.err += static_cast<char>(c);
        }
        std::fclose(err);
    }
    return run;
}

// Standard input that is a regular file is read in place from its offset to its end, and standard
// output that is one is written in place after what it held, with the same bytes, losses and
// verdicts as streams through the spools; the input's offset is left at its end, where reading it
// would have.
TEST(CliTest, StandardFilesAreConvertedInPlaceAsStreamsAre) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {"GbkToUtf8", {"--to", "utf8"}, ManyLines(kGbkSentence + kGbk, kSpilledSize)},
        {"SimplifiedToTraditional", {"--script", "s2t"}, ManyLines(kGbkSentence, kSpilledSize)},
        {"Utf16ToGbk",
         {"--to", "ansi"},
         RunTool({"--to", "utf16le", "-"}, ManyLines(kGbkSentence, kSpilledSize / 2)).out},
        {"Utf8ToAnsiLossy", {"--to", "ansi"}, ManyLines(kUtf8, kSpilledSize, emoji)},
        {"Small", {"--to", "utf8"}, kGbk},
    };
    const std::string skipped = "taken by an earlier reader\n";
    const std::string earlier = "earlier output\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File("in.txt"), skipped + c.input);
        std::vector<std::string> args = c.args;
        args.push_back("-");
        const CliRun streams = RunTool(args, c.input);
        ASSERT_NE(streams.out, "");
        for (const bool append : {true, false}) {
            SCOPED_TRACE(append ? ">>" : ">");
            WriteFileBytes(dir.File("out.txt"), earlier);

            const FileRun run = RunOnFiles(args, dir.File("in.txt"), dir.File("out.txt"),
                                           {.inputOffset = static_cast<off_t>(skipped.size()),
                                            .append = append,
                                            .head = append ? "" : "head\n"});

            EXPECT_EQ(run.status, streams.status) << run.err;
            EXPECT_EQ(run.err, streams.err);
            EXPECT_BYTES_EQ((append ? earlier : "head\n") + streams.out,
                            ReadFileBytes(dir.File("out.txt")));
            EXPECT_EQ(run.inputOffset, static_cast<off_t>(skipped.size() + c.input.size()));
        }
    }
    TempDir dir;
    const std::string text = ManyLines(kBig5Sentence, kSpilledSize);
    WriteFileBytes(dir.File("in.txt"), skipped + text);
    const FileRun detect =
        RunOnFiles({"--detect", "-"}, dir.File("in.txt"), dir.File("out.txt"),
                   {.inputOffset = static_cast<off_t>(skipped.size()), .append = true});
    EXPECT_EQ(detect.status, 0) << detect.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.txt")), RunTool({"--detect", "-"}, text).out);
}

// A conversion into standard output's file that fails after part of the result went into it
// (binary content near the end of the input, or the file-size limit reached while writing) leaves
// the file as it was: emptied by `>` after what came before it, or with what `>>` found in it;
// where standard error goes into the same file, the message follows what was there.
TEST(CliTest, FailedConversionLeavesStandardOutputFileAsItWas) {
    const std::string large = ManyLines(kGbkSentence, kSpilledSize);
    const struct {
        const char* name;
        std::string input;
        rlim_t fileSize;
        std::string err;
    } cases[] = {
        {"BinaryNearTheEnd", large + "\0\n"s + kGbk, RLIM_INFINITY,
         "跳过 -：含有二进制内容或不是所选编码\n"},
        {"FileSizeLimitReached", large, kSpilledSize / 2,
         "失败 -：无法写入标准输出（文件超出大小限制）\n"},
    };
    const std::string earlier = ManyLines(kUtf8, 100000);
    const struct {
        const char* name;
        Redirection how;
        std::string left; // what the output file holds after, before any message
    } redirections[] = {
        {">>", {.append = true}, earlier},
        {">", {.head = "head\n"}, "head\n"},
        {"> 2>&1", {.head = "head\n", .errorsToo = true}, "head\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File("in.txt"), c.input);
        for (const auto& r : redirections) {
            SCOPED_TRACE(r.name);
            WriteFileBytes(dir.File("out.txt"), earlier);
            Redirection how = r.how;
            how.fileSize = c.fileSize;

            const FileRun run =
                RunOnFiles({"--to", "utf8", "-"}, dir.File("in.txt"), dir.File("out.txt"), how);

            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, r.how.errorsToo ? "" : c.err);
            EXPECT_BYTES_EQ(r.left + (r.how.errorsToo ? c.err : ""),
                            ReadFileBytes(dir.File("out.txt")));
        }
    }
}

// Standard output appended to the very file standard input reads gets the result only after all
// of the input was read, as a stream's would.
TEST(CliTest, StandardOutputIntoTheInputFileComesAfterIt) {
    TempDir dir;
    const std::string text = ManyLines(kGbkSentence, kSpilledSize);
    WriteFileBytes(dir.File("a.txt"), text);
    const CliRun streams = RunTool({"--to", "utf8", "-"}, text);

    const FileRun run =
        RunOnFiles({"--to", "utf8", "-"}, dir.File("a.txt"), dir.File("a.txt"), {.append = true});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_BYTES_EQ(text + streams.out, ReadFileBytes(dir.File("a.txt")));
}
#endif

// Encodings go by their usual spellings; what a run lost makes the exit status 1 even when
// everything was written.
TEST(CliTest, EncodingNamesAndLossyExitStatus) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string output;
    } cases[] = {
        {"Utf8Dash", {"--from", "UTF-8", "--to", "GBK", "-"}, kUtf8, 0, kGbk},
        {"Cp936ToUnicode", {"--from", "cp936", "--to", "Unicode", "--no-bom", "-"}, "A", 0, "A\0"s},
        {"Utf16leUnderscore",
         {"--to", "utf_16LE", "--bom", "-"},
         "A",
         0,
         "\xFF\xFE"
         "A\0"s},
        {"BigEndianNoMark", {"--to", "utf-16be", "--no-bom", "-"}, "A", 0, "\0A"s},
        {"Gb18030Out", {"--to", "gb18030", "-"}, emoji, 0, "\x94\x39\xFC\x36"},
        {"Gb18030In",
         {"--from", "GB18030", "--to", "utf8", "--no-bom", "-"},
         "\x94\x39\xFC\x36",
         0,
         emoji},
        {"Gb18030TwoByteException",
         {"--from", "gb18030", "--to", "utf8", "--no-bom", "-"},
         "\xA8\xBC",
         0,
         "\xE1\xB8\xBF"}, // ḿ
        {"EuroToGb18030",
         {"--from", "utf8", "--to", "gb18030", "-"},
         "\xE2\x82\xAC",
         0,
         "\xA2\xE3"},
        {"EuroFromGb18030", {"--from", "gb18030", "--to", "ansi", "-"}, "\xA2\xE3", 0, "\x80"},
        {"ByteGb18030LacksIsNoEuro",
         {"--from", "gb18030", "--to", "utf8", "--no-bom", "-"},
         "a\x80",
         1,
         "a\xEF\xBF\xBD"},
        {"Big5In",
         {"--from", "big5", "--to", "utf8", "--no-bom", "-"},
         "\xA4\xA4",
         0,
         "\xE4\xB8\xAD"},
        {"LossyToAnsi", {"--to", "ansi", "-"}, "A" + emoji, 1, "A?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliRun run = RunTool(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_BYTES_EQ(c.output, run.out);
    }
    CliRun lossy = RunTool({"--to", "ansi", "-"}, "A\n" + emoji);
    EXPECT_EQ(lossy.err, "有损 -：1 个字符无法用 ANSI 表示（第 2 行 “😀”）\n");

    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "A" + emoji);
    CliRun folder = RunTool({"--to", "ansi", dir.File("a.txt")});
    EXPECT_EQ(folder.status, 1);
    EXPECT_BYTES_EQ("A?", ReadFileBytes(dir.File("转换结果/a.txt")));
    EXPECT_BYTES_EQ("A" + emoji, ReadFileBytes(dir.File("a.txt")));
}

// Line breaks and charset declarations as the options ask.
TEST(CliTest, LineBreaksAndDeclarationsAsAsked) {
    const std::string page = "<!DOCTYPE html><meta charset=\"gb2312\"><p>\xD6\xD0\xCE\xC4</p>\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string output;
    } cases[] = {
        {"Crlf", {"--eol", "crlf", "-"}, "a\nb\r\nc\r", "a\r\nb\r\nc\r\n"},
        {"Lf", {"--eol", "lf", "-"}, "a\r\nb\rc\n", "a\nb\nc\n"},
        {"Keep", {"--eol", "keep", "-"}, "a\r\nb\rc\n", "a\r\nb\rc\n"},
        {"DeclarationFollows",
         {"--to", "utf8", "--no-bom", "-"},
         page,
         "<!DOCTYPE html><meta charset=\"UTF-8\"><p>\xE4\xB8\xAD\xE6\x96\x87</p>\n"},
        {"DeclarationKept",
         {"--to", "utf8", "--no-bom", "--keep-declarations", "-"},
         page,
         "<!DOCTYPE html><meta charset=\"gb2312\"><p>\xE4\xB8\xAD\xE6\x96\x87</p>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = RunTool(c.args, c.input);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_BYTES_EQ(c.output, run.out);
    }
}

// What the user did not point at is never written: a missing path creates nothing, and a link in
// a folder converted in place that leads out of it is reported, not followed.
TEST(CliTest, WritesOnlyWhereItWasPointed) {
    TempDir dir, elsewhere;
    CliRun missing = RunTool({"--to", "utf8", dir.File("gone/a.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(fs::is_empty(dir.path()));

    WriteFileBytes(elsewhere.File("victim.txt"), kGbkSentence);
    MAKE_SYMLINK_OR_SKIP(elsewhere.File("victim.txt"), dir.File("planted.txt"));
    CliRun planted = RunTool({"--to", "utf8", "-i", dir.Folder()});
    EXPECT_EQ(planted.status, 1);
    EXPECT_NE(planted.err.find("链接指向文件夹之外，未转换"), std::string::npos) << planted.err;
    EXPECT_BYTES_EQ(kGbkSentence, ReadFileBytes(elsewhere.File("victim.txt")));
}

// Progress shows on a terminal only for runs longer than a second: files done of all, and speed.
TEST(CliTest, ProgressLineOnlyForLongRunsOnATerminal) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), kGbk);
    for (const Progress progress : {Progress::Escapes, Progress::Plain}) {
        CliRun terminal = RunTool({"--in-place", dir.File("a.txt")}, {}, progress);
        EXPECT_EQ(terminal.err, "");
    }
    EXPECT_EQ(ProgressLine(1, 40, "a.txt", 0, 1200),
              "[..............................] 1/40 a.txt  0.0 MB/s");
    EXPECT_EQ(ProgressLine(21, 40, "名字.txt", 3'400'000, 1000),
              "[###############...............] 21/40 名字.txt  3.4 MB/s");
}

// A terminal that takes escape sequences has the line cleared with one; a console that does not
// (where they would show as "←[K") gets only carriage returns, the rest of a longer line before
// covered with spaces, as many as the columns it took (two for a Chinese character).
TEST(CliTest, ProgressLineIsRewrittenAsTheTerminalTakesIt) {
    const struct {
        const char* before;
        const char* line;
        bool escapes;
        std::string sent;
    } cases[] = {
        {"", "[#..] 1/3 a.txt", true, "\r\x1b[K[#..] 1/3 a.txt"},
        {"[#..] 1/3 a.txt", "", true, "\r\x1b[K"},
        {"", "[#..] 1/3 a.txt", false, "\r[#..] 1/3 a.txt"},
        {"[#..] 1/3 长名字.txt", "[##.] 2/3 b.txt", false, "\r[##.] 2/3 b.txt     "},
        {"[#..] 1/3 a.txt", "[##.] 2/3 名字.txt", false, "\r[##.] 2/3 名字.txt"},
        {"[##.] 2/3 名字.txt", "", false, "\r" + std::string(18, ' ') + "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + std::string(" -> ") + c.line);
        EXPECT_EQ(ProgressUpdate(c.before, c.line, c.escapes), c.sent);
    }
    EXPECT_EQ(DisplayWidth("a《名字》，😀"), 13u);
}

} // namespace
} // namespace qinghe::cli
