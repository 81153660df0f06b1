// End to end through the command line: Unicode round trips keep every byte, marks follow the
// file or the request, lossy conversions are reported and never silently replace a file, and a
// file that would not change is not touched.
#include "cli/Cli.h"

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunTool.h"
#include "batch/BatchRun.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace qinghe::cli {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Everyday mixed text: Chinese with Korean, Japanese (with its middle dot and wave dash), Thai,
// Hebrew, Greek, accented Latin precomposed and decomposed (e + U+0301), emoji (one with a skin
// tone, one family joined by U+200D) and 𡵓 (U+21D53); CR LF and LF line ends.
const std::string kMixed =
    "中文：你好，世界。한국어 텍스트\r\n"
    "日本語・カタカナ〜ひらがな ภาษาไทย עברית Ελληνικά\n"
    "café naïve Ångström e\xCC\x81 u\xCC\x88 😀👍🏽👨‍👩‍👧 𡵓字\r\n"
    "最后一行\n";

// Characters at the edges of the program's internal form: the ones GB18030 and code page 936
// code differently (ḿ U+1E3F, ︐ U+FE10, 龴 U+9FB4, 𠂇 U+20087) and the private-use characters
// they trade places with (U+E7C7, U+E78D, U+E81E, U+E816), 936's own extras (€ U+20AC,
// U+E5E5), lookalikes (— ― ～ · ・), a mid-text U+FEFF, U+FFFD and the first and last
// characters outside the BMP.
const std::string kEdges = "ḿ\xEE\x9F\x87︐\xEE\x9E\x8D龴\xEE\xA0\x9E𠂇\xEE\xA0\x96\r\n"
                           "€\xEE\x97\xA5—―～·・a\xEF\xBB\xBF"
                           "b\xEF\xBF\xBD\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\n";

enum class Form { Utf8, Utf16Le, Utf16Be };

// Valid UTF-8 as the bytes of `form`, with or without its byte-order mark.
std::string Encode(const std::string& utf8, Form form, bool mark) {
    if (form == Form::Utf8) {
        return (mark ? "\xEF\xBB\xBF" : "") + utf8;
    }
    std::u16string units = mark ? u"\uFEFF" : u"";
    for (std::size_t i = 0; i < utf8.size();) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        if (c >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(c);
        }
    }
    std::string bytes;
    for (char16_t unit : units) {
        char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += form == Form::Utf16Le ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}

struct FileStamp {
    unsigned long long inode;
    fs::file_time_type modified;
};

FileStamp StampOf(const std::string& path) {
    platform::FileIdentity identity;
    EXPECT_TRUE(platform::IdentityOf(path, identity)) << path;
    return {identity.inode, fs::last_write_time(platform::PathOf(path))};
}

// A → B → A for every ordered pair of the Unicode forms, in place and into folders. A file
// without a mark goes through without one (UTF-16 then needs --from, UTF-8 is recognised);
// with a mark, the explicit --to writes one each way. The file in between is checked too.
TEST(LosslessTest, UnicodeRoundTripsAreByteExact) {
    struct Pair {
        Form a;
        bool mark;
        Form b;
        const char* aName; // spelled as people type them
        const char* bName;
    };
    const Pair pairs[] = {
        {Form::Utf8, true, Form::Utf16Le, "utf8", "utf16le"},
        {Form::Utf8, true, Form::Utf16Be, "UTF-8", "UTF-16BE"},
        {Form::Utf8, false, Form::Utf16Le, "utf-8", "unicode"},
        {Form::Utf8, false, Form::Utf16Be, "utf8", "utf_16_be"},
        {Form::Utf16Le, true, Form::Utf8, "utf-16le", "UTF8"},
        {Form::Utf16Le, true, Form::Utf16Be, "Unicode", "unicodebigendian"},
        {Form::Utf16Le, false, Form::Utf8, "utf16le", "utf-8"},
        {Form::Utf16Le, false, Form::Utf16Be, "UTF-16LE", "utf16be"},
        {Form::Utf16Be, true, Form::Utf8, "utf16be", "utf8"},
        {Form::Utf16Be, true, Form::Utf16Le, "UTF-16BE", "utf-16le"},
        {Form::Utf16Be, false, Form::Utf8, "utf-16be", "UTF-8"},
        {Form::Utf16Be, false, Form::Utf16Le, "utf16be", "unicode"},
    };
    // The arguments of one step from `from` (without a mark when !mark) to `toName`.
    auto step = [](Form from, const char* fromName, bool mark, const char* toName) {
        std::vector<std::string> args{"--to", toName};
        if (!mark) {
            if (from != Form::Utf8) {
                args.insert(args.end(), {"--from", fromName});
            }
            args.push_back("--no-bom");
        }
        return args;
    };
    for (const std::string* text : {&kMixed, &kEdges}) {
        for (const Pair& p : pairs) {
            for (bool inPlace : {true, false}) {
                SCOPED_TRACE(std::string(p.aName) + (p.mark ? "+mark" : "") + " -> " + p.bName +
                             (inPlace ? " in place" : " into a folder") +
                             (text == &kMixed ? "" : ", edge characters"));
                const std::string source = Encode(*text, p.a, p.mark);
                const std::string middle = Encode(*text, p.b, p.mark);
                TempDir dir;
                const std::string file = dir.File("a.txt");
                WriteFileBytes(file, source);
                const std::string there = inPlace ? file : dir.File("mid/a.txt");
                const std::string back = inPlace ? file : dir.File("back/a.txt");

                std::vector<std::string> first = step(p.a, p.aName, p.mark, p.bName);
                std::vector<std::string> second = step(p.b, p.bName, p.mark, p.aName);
                if (inPlace) {
                    first.insert(first.end(), {"-i", file});
                    second.insert(second.end(), {"-i", there});
                } else {
                    first.insert(first.end(), {"-o", dir.File("mid"), file});
                    second.insert(second.end(), {"-o", dir.File("back"), there});
                }

                CliRun toB = RunTool(first);
                EXPECT_EQ(toB.status, 0) << toB.err;
                EXPECT_EQ(toB.err, "");
                EXPECT_BYTES_EQ(middle, ReadFileBytes(there));
                CliRun toA = RunTool(second);
                EXPECT_EQ(toA.status, 0) << toA.err;
                EXPECT_EQ(toA.err, "");
                EXPECT_BYTES_EQ(source, ReadFileBytes(back));
                if (!inPlace) {
                    EXPECT_BYTES_EQ(source, ReadFileBytes(file));
                }
            }
        }
    }
}

// "keep" keeps the kind of file, mark or no mark; an explicit Unicode --to writes its mark with
// --bom, none with --no-bom, and by default what the system is used to: a mark on Windows, else
// the file's own (none for a file from a code page). Results go into the default folder.
TEST(LosslessTest, MarksAreKeptOrWrittenAsAsked) {
    const std::string gbk = "\xD6\xD0\xCE\xC4 abc\r\n"; // "中文 abc" in code page 936
    const std::string text = "中文 abc\r\n";
    const bool systemMark = batch::kSystemMark == engine::MarkChoice::With;
    struct MarkCase {
        const char* name;
        std::string source;
        std::vector<std::string> args;
        std::string expected;
    };
    const MarkCase cases[] = {
        {"Utf8KeepNoMark",
         Encode(kMixed, Form::Utf8, false),
         {},
         Encode(kMixed, Form::Utf8, false)},
        {"Utf8KeepMark",
         Encode(kMixed, Form::Utf8, true),
         {"--to", "keep"},
         Encode(kMixed, Form::Utf8, true)},
        {"Utf16LeKeepMark",
         Encode(kMixed, Form::Utf16Le, true),
         {},
         Encode(kMixed, Form::Utf16Le, true)},
        {"Utf16BeKeepMark",
         Encode(kMixed, Form::Utf16Be, true),
         {"--to", "keep"},
         Encode(kMixed, Form::Utf16Be, true)},
        {"Utf16LeKeepNoMark",
         Encode(kMixed, Form::Utf16Le, false),
         {"--from", "utf16le"},
         Encode(kMixed, Form::Utf16Le, false)},
        {"Utf8GainsMark",
         Encode(kMixed, Form::Utf8, false),
         {"--to", "utf8", "--bom"},
         Encode(kMixed, Form::Utf8, true)},
        {"Utf8LosesMark",
         Encode(kMixed, Form::Utf8, true),
         {"--to", "utf8", "--no-bom"},
         Encode(kMixed, Form::Utf8, false)},
        {"AnsiToUtf8", gbk, {"--to", "utf8", "--bom"}, Encode(text, Form::Utf8, true)},
        {"AnsiToUtf8NoMark", gbk, {"--to", "utf8", "--no-bom"}, Encode(text, Form::Utf8, false)},
        {"AnsiToUtf16Le", gbk, {"--to", "utf16le", "--bom"}, Encode(text, Form::Utf16Le, true)},
        {"AnsiToUtf16LeNoMark",
         gbk,
         {"--to", "utf16le", "--no-bom"},
         Encode(text, Form::Utf16Le, false)},
        {"AnsiToUtf16Be", gbk, {"--to", "utf16be", "--bom"}, Encode(text, Form::Utf16Be, true)},
        {"AnsiToUtf16BeNoMark",
         gbk,
         {"--to", "utf16be", "--no-bom"},
         Encode(text, Form::Utf16Be, false)},
        {"AnsiToUtf8ByDefault", gbk, {"--to", "utf8"}, Encode(text, Form::Utf8, systemMark)},
        {"Utf8ToUtf8ByDefault",
         Encode(kMixed, Form::Utf8, false),
         {"--to", "utf8"},
         Encode(kMixed, Form::Utf8, systemMark)},
        {"MarkedUtf16ToUtf8ByDefault",
         Encode(kMixed, Form::Utf16Le, true),
         {"--to", "utf8"},
         Encode(kMixed, Form::Utf8, true)},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File("a.txt"), c.source);
        std::vector<std::string> args = c.args;
        args.push_back(dir.File("a.txt"));

        CliRun run = RunTool(args);

        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_BYTES_EQ(c.expected, ReadFileBytes(dir.File("转换结果/a.txt")));
        EXPECT_BYTES_EQ(c.source, ReadFileBytes(dir.File("a.txt")));
    }
}

// Korean and an emoji have no place in code page 936. In place the file stays as it was unless
// --allow-lossy, which writes one "?" per character; into a folder the result is written. Every
// way, the run ends with 1, while a file beside it that converts exactly is written.
TEST(LosslessTest, LossyConversionsAreReportedAndNeverSilent) {
    const std::string text = "中文 😀 한\r\n第二行\n";
    const std::string lossy = "\xD6\xD0\xCE\xC4 ? ?\r\n\xB5\xDA\xB6\xFE\xD0\xD0\n";
    const std::string exact = "\xD6\xD0\xCE\xC4\r\n"; // "中文" in code page 936
    for (Form form : {Form::Utf8, Form::Utf16Le}) {
        SCOPED_TRACE(form == Form::Utf8 ? "from UTF-8" : "from UTF-16 LE");
        const std::string source = Encode(text, form, form != Form::Utf8);
        TempDir dir;
        const std::string file = dir.File("lossy.txt");
        const std::string good = dir.File("good.txt");
        WriteFileBytes(file, source);
        WriteFileBytes(good, Encode("中文\r\n", form, form != Form::Utf8));

        CliRun kept = RunTool({"--to", "ansi", "-i", file, good});
        EXPECT_EQ(kept.status, 1);
        EXPECT_NE(kept.err.find("跳过 " + file), std::string::npos) << kept.err;
        EXPECT_BYTES_EQ(source, ReadFileBytes(file));
        EXPECT_BYTES_EQ(exact, ReadFileBytes(good));

        CliRun folder = RunTool({"--to", "gbk", "-o", dir.File("out"), file});
        EXPECT_EQ(folder.status, 1);
        EXPECT_NE(folder.err.find("有损 " + file), std::string::npos) << folder.err;
        EXPECT_BYTES_EQ(lossy, ReadFileBytes(dir.File("out/lossy.txt")));
        EXPECT_BYTES_EQ(source, ReadFileBytes(file));

        CliRun forced = RunTool({"--to", "cp936", "--allow-lossy", "-i", file});
        EXPECT_EQ(forced.status, 1);
        EXPECT_NE(forced.err.find("有损 " + file), std::string::npos) << forced.err;
        EXPECT_BYTES_EQ(lossy, ReadFileBytes(file));
    }
}

// In place, a result equal to the file leaves the file alone: same inode, same modification
// time (set far back first so that any rewrite would show). The last case does change, to
// show that the check sees a rewrite.
TEST(LosslessTest, UnchangedFilesAreNotRewritten) {
    struct SameCase {
        const char* name;
        std::string source;
        std::vector<std::string> args;
        bool changes;
    };
    const SameCase cases[] = {
        {"Utf8NoMarkKeep", Encode(kMixed, Form::Utf8, false), {}, false},
        {"Utf8MarkKeep", Encode(kMixed, Form::Utf8, true), {}, false},
        {"Utf16LeKeep", Encode(kMixed, Form::Utf16Le, true), {}, false},
        {"Utf16BeKeep", Encode(kEdges, Form::Utf16Be, true), {}, false},
        {"AnsiKeep", "\xD6\xD0\xCE\xC4 abc\r\n", {}, false},
        {"Utf8MarkToUtf8", Encode(kEdges, Form::Utf8, true), {"--to", "utf8"}, false},
        {"Utf8NoMarkToUtf8NoBom",
         Encode(kMixed, Form::Utf8, false),
         {"--to", "utf8", "--no-bom"},
         false},
        {"Utf16BeToUtf16Be", Encode(kMixed, Form::Utf16Be, true), {"--to", "utf16be"}, false},
        {"AnsiToAnsi", "\xD6\xD0\xCE\xC4 abc\r\n", {"--to", "ansi"}, false},
        {"Utf8ToUtf16Le", Encode(kMixed, Form::Utf8, false), {"--to", "utf16le"}, true},
    };
    for (const SameCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.File("a.txt");
        WriteFileBytes(file, c.source);
        fs::last_write_time(platform::PathOf(file),
                            fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
        const FileStamp before = StampOf(file);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-i", file});

        CliRun run = RunTool(args);

        EXPECT_EQ(run.status, 0) << run.err;
        const FileStamp after = StampOf(file);
        if (c.changes) {
            EXPECT_NE(c.source, ReadFileBytes(file));
            EXPECT_NE(before.modified, after.modified);
        } else {
            EXPECT_BYTES_EQ(c.source, ReadFileBytes(file));
            EXPECT_EQ(before.inode, after.inode);
            EXPECT_EQ(before.modified, after.modified);
        }
    }
}

} // namespace
} // namespace qinghe::cli
