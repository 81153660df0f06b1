// A run writes copies on a thread of its own while it reads and converts the next files, and
// closes replaced files on others: what it tells must still be what it did, file by file and in
// the order of the files, whatever the moment a write ends, a stop comes, or threads, descriptors
// or memory run out.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#endif

#include "batch/BatchRun.h"
#include "support/TestSupport.h"

#ifndef _WIN32
namespace {
// Microseconds each copy takes to get its name: a slow disk, for the copies' thread.
std::atomic<int> slowLinkUs{0};
} // namespace

// Stands in for the C library's own, which the writer calls once for every new copy.
extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (const int us = slowLinkUs.load()) {
        usleep(static_cast<useconds_t>(us));
    }
    return static_cast<int>(syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}
#endif

namespace {
// Fails the n-th allocation of at least 256 KiB from when it is set (0: none), once: memory
// running out for one large buffer.
std::atomic<long> largeAllocationsToFailure{0};
} // namespace

void* operator new(std::size_t size) {
    if (size >= (std::size_t{256} << 10) && largeAllocationsToFailure.load() > 0 &&
        largeAllocationsToFailure.fetch_sub(1) == 1) {
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}
// Every other form taken and given back the same way, so that new and delete always meet the
// same allocator (a sanitizer holds them to it). The compiler cannot see that these news take
// their memory from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept {
    return operator new(size, nothrow);
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
#pragma GCC diagnostic pop

namespace qinghe::batch {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

const std::string kGbk = "\xD6\xD0\xCE\xC4 abc\n"; // "中文 abc"
const std::string kUtf8 = "\xE4\xB8\xAD\xE6\x96\x87 abc\n";
const std::string kUtf8Mark = "\xEF\xBB\xBF";

// A text that names itself, lines long: as code page 936, and as the UTF-8 it converts to.
std::string Gbk(const std::string& id, std::size_t lines = 1) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += kGbk;
    }
    return text + id + "\n";
}
std::string Utf8(const std::string& id, std::size_t lines = 1) {
    std::string text = kUtf8Mark;
    for (std::size_t i = 0; i < lines; ++i) {
        text += kUtf8;
    }
    return text + id + "\n";
}

// More than a run keeps in memory for the copies' thread: written by the run's own thread.
constexpr std::size_t kLargeLines = 130000;

ConversionOptions ToUtf8(Destination destination, const std::string& folder = {}) {
    ConversionOptions options;
    options.inputEncoding = EncodingAnsi;
    options.outputEncoding = EncodingUtf8;
    options.mark = engine::MarkChoice::With;
    options.destination = destination;
    options.outputFolder = folder;
    return options;
}

// Records what a run tells, and asks for a stop once stopAfter files have begun (0: never).
class Recorder : public BatchObserver {
public:
    explicit Recorder(std::size_t stopAfter = 0) : stopAfter_(stopAfter) {}
    bool StopRequested() override { return stopAfter_ != 0 && started.size() >= stopAfter_; }
    void FileStarting(std::size_t index, std::size_t, const std::string&) override {
        started.push_back(index);
        if (onStart) {
            onStart(index);
        }
    }
    void FileConverted(std::size_t index) override {
        ++converted;
        if (onConverted) {
            onConverted(index);
        }
    }
    void FileFinished(std::size_t index, const FileOutcome& outcome) override {
        finished.push_back(index);
        outcomes.push_back(outcome);
    }

    std::function<void(std::size_t)> onStart, onConverted;
    std::vector<std::size_t> started, finished;
    std::size_t converted = 0;
    std::vector<FileOutcome> outcomes;

private:
    std::size_t stopAfter_;
};

std::vector<std::size_t> OneTo(std::size_t n) {
    std::vector<std::size_t> indexes(n);
    for (std::size_t i = 0; i < n; ++i) {
        indexes[i] = i + 1;
    }
    return indexes;
}

// Every regular file below a folder and its bytes, by path below it.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).generic_string()] =
                ReadFileBytes(entry.path().string());
        }
    }
    return files;
}

// Two files for one destination, the first one's copy still being written when the second comes:
// the second is refused, also behind a file replaced over its source (whose outcome waits for its
// group's commit), and also when the second is the file of that name already in the folder.
TEST(ConcurrencyTest, ASecondFileForADestinationIsRefusedWhileTheFirstIsBeingCopied) {
    struct Case {
        const char* name;
        std::vector<std::string> files; // below the test's folder; "out" is the output folder
    };
    const Case cases[] = {
        {"copies only", {"a/dup.txt", "b/dup.txt"}},
        {"behind a file replaced over its source", {"out/own.txt", "a/dup.txt", "b/dup.txt"}},
        {"behind it, onto the file of that name", {"out/own.txt", "a/dup.txt", "out/dup.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* folder : {"a", "b", "out"}) {
            fs::create_directory(dir.FsPath(folder));
        }
        WriteFileBytes(dir.File("a/dup.txt"), Gbk("a"));
        WriteFileBytes(dir.File("b/dup.txt"), Gbk("b"));
        WriteFileBytes(dir.File("out/dup.txt"), Gbk("out"));
        WriteFileBytes(dir.File("out/own.txt"), Gbk("own"));
        std::vector<BatchFile> files;
        for (const std::string& file : c.files) {
            files.push_back({dir.File(file)});
        }
        Recorder observer;
        const BatchSummary summary =
            ConvertFiles(files, ToUtf8(Destination::Folder, dir.File("out")), observer);

        EXPECT_EQ(ReadFileBytes(dir.File("out/dup.txt")), Utf8("a"));
        EXPECT_EQ(summary.written, files.size() - 1);
        ASSERT_EQ(summary.failed.size(), 1u);
        EXPECT_EQ(summary.failed[0].problem, FileProblem::DuplicateDestination);
        EXPECT_EQ(summary.failed[0].path, files.back().path);
        EXPECT_EQ(observer.finished, OneTo(files.size()));
    }
}

// A run of copies into subfolders taken in turn (each file goes into another folder than the
// last), large copies among them, files replaced over their sources in the output folder, a file
// that is missing and files for a destination already taken, stopped at several moments: every
// file begun is told once, in order, and says what became of it; what lies in the output folder
// is exactly what was told written.
TEST(ConcurrencyTest, OutcomesAreToldOnceInOrderAndSayWhatWasWritten) {
    enum Kind { Copy, InPlace, Missing };
    struct Entry {
        Kind kind;
        std::string source;      // below the test's folder
        std::string destination; // below the output folder
        std::string id;          // what the text says
        std::size_t lines = 1;
    };
    std::vector<Entry> entries;
    entries.push_back({InPlace, "out/own1.txt", "own1.txt", "own1"});
    entries.push_back({Copy, "src/a/000.txt", "a/000.txt", "a0"});
    entries.push_back({Copy, "src2/a/000.txt", "a/000.txt", "again a0"}); // taken just before
    for (int i = 1; i < 70; ++i) {
        for (const char* sub : {"a", "b", "c"}) {
            const std::string name = std::string(sub) + "/" + std::to_string(100 + i) + ".txt";
            entries.push_back({Copy, "src/" + name, name, name, 1 + static_cast<std::size_t>(i)});
        }
        if (i == 10) {
            entries.push_back({Missing, "src/a/missing.txt", "a/missing.txt", ""});
        } else if (i == 20 || i == 50) {
            const std::string name = "big/" + std::to_string(i) + ".txt";
            entries.push_back({Copy, "src/" + name, name, name, kLargeLines});
        } else if (i == 30) {
            entries.push_back({InPlace, "out/own2.txt", "own2.txt", "own2"});
            entries.push_back({Copy, "src2/b/105.txt", "b/105.txt", "again b105"});
        }
    }
    const std::size_t stops[] = {0, 1, 3, 70, 200};
    for (const std::size_t stopAfter : stops) {
        SCOPED_TRACE(stopAfter == 0 ? std::string("never stopped")
                                    : "stopped after " + std::to_string(stopAfter) + " files");
        TempDir dir;
        std::vector<BatchFile> files;
        for (const Entry& entry : entries) {
            if (entry.kind != Missing) {
                fs::create_directories(dir.FsPath(entry.source).parent_path());
                WriteFileBytes(dir.File(entry.source), Gbk(entry.id, entry.lines));
            }
            const std::string root = entry.source.substr(0, entry.source.find('/'));
            if (entry.kind == InPlace) {
                files.push_back({dir.File(entry.source)});
            } else {
                files.push_back({dir.File(entry.source), entry.destination, dir.File(root)});
            }
        }
        Recorder observer(stopAfter);
        const BatchSummary summary =
            ConvertFiles(files, ToUtf8(Destination::Folder, dir.File("out")), observer);

        const std::size_t handled = stopAfter == 0 ? files.size() : stopAfter;
        EXPECT_EQ(summary.handled, handled);
        EXPECT_EQ(summary.stopped, stopAfter != 0);
        EXPECT_EQ(observer.started, OneTo(handled));
        ASSERT_EQ(observer.finished, OneTo(handled));
        // What each file begun should have come to, and what the output folder should hold.
        std::map<std::string, std::string> expected;
        std::size_t written = 0, failed = 0, skipped = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            if (entry.kind == InPlace) {
                expected[entry.destination] =
                    i < handled ? Utf8(entry.id, entry.lines) : Gbk(entry.id, entry.lines);
            }
            if (i >= handled) {
                continue;
            }
            const FileOutcome& outcome = observer.outcomes[i];
            SCOPED_TRACE(entry.source);
            if (entry.kind == Missing) {
                ++skipped;
                EXPECT_EQ(outcome.problem, FileProblem::CannotOpen);
            } else if (entry.kind == Copy && expected.contains(entry.destination)) {
                ++failed;
                EXPECT_EQ(outcome.problem, FileProblem::DuplicateDestination);
            } else {
                ++written;
                EXPECT_TRUE(outcome.written) << outcome.reason;
                expected[entry.destination] = Utf8(entry.id, entry.lines);
            }
        }
        EXPECT_EQ(summary.written, written);
        EXPECT_EQ(summary.failed.size(), failed);
        EXPECT_EQ(summary.skipped.size(), skipped);
        if (fs::exists(dir.FsPath("out"))) {
            const auto found = Snapshot(dir.FsPath("out"));
            EXPECT_EQ(found.size(), expected.size());
            for (const auto& [name, bytes] : expected) {
                EXPECT_TRUE(found.contains(name) && found.at(name) == bytes) << name;
            }
        }
    }
}

#ifndef _WIN32
// At most 64 copies wait for a slow disk while the next files are converted, however long the
// first file's outcome waits (a file replaced over its source waits for its group's commit).
TEST(ConcurrencyTest, CopiesWaitingForASlowDiskStayFew) {
    for (const bool replacedFirst : {false, true}) {
        SCOPED_TRACE(replacedFirst ? "behind a file replaced over its source" : "copies only");
        TempDir dir;
        fs::create_directories(dir.FsPath("src"));
        fs::create_directories(dir.FsPath("out"));
        std::vector<BatchFile> files;
        if (replacedFirst) {
            WriteFileBytes(dir.File("out/own.txt"), Gbk("own"));
            files.push_back({dir.File("out/own.txt")});
        }
        constexpr int kCopies = 200;
        for (int i = 0; i < kCopies; ++i) {
            const std::string name = std::to_string(i) + ".txt";
            WriteFileBytes(dir.File("src/" + name), Gbk(name));
            files.push_back({dir.File("src/" + name), name, dir.File("src")});
        }
        Recorder observer;
        std::size_t mostWaiting = 0;
        observer.onStart = [&](std::size_t) {
            std::size_t copied = 0;
            for (const auto& entry : fs::directory_iterator(dir.FsPath("out"))) {
                copied +=
                    entry.path().extension() == ".txt" && entry.path().filename() != "own.txt";
            }
            const std::size_t convertedCopies =
                observer.converted - std::min<std::size_t>(observer.converted, replacedFirst);
            mostWaiting =
                std::max(mostWaiting, convertedCopies - std::min(copied, convertedCopies));
        };
        slowLinkUs = 3000;
        const BatchSummary summary =
            ConvertFiles(files, ToUtf8(Destination::Folder, dir.File("out")), observer);
        slowLinkUs = 0;

        EXPECT_EQ(summary.written, files.size());
        EXPECT_LE(mostWaiting, 64u);
    }
}

// The output folder exchanged with a link to a folder outside, again and again, while copies wait
// for the copies' thread: nothing lands outside, and what the run tells written is what the
// output folder (wherever it went) holds.
TEST(ConcurrencyTest, AnOutputFolderSwappedWhileCopiesWaitGetsWhatIsToldAndNothingGoesElsewhere) {
    TempDir dir;
    const std::string tree = dir.File("tree"), outside = dir.File("outside");
    fs::create_directories(tree + "/src");
    fs::create_directories(outside);
    WriteFileBytes(outside + "/0.txt", "someone else's");
    symlink(outside.c_str(), (tree + "/link").c_str());
    std::vector<BatchFile> files;
    for (int i = 0; i < 150; ++i) {
        const std::string name = std::to_string(i) + ".txt";
        WriteFileBytes(tree + "/src/" + name, Gbk(name));
        files.push_back({tree + "/src/" + name, name, tree + "/src"});
    }
    const std::string results = tree + "/results";
    int swaps = 0;
    for (int round = 0; round < 20; ++round) {
        fs::create_directory(results);
        BatchSummary summary;
        {
            std::atomic<bool> stop{false};
            std::thread meddler([&] {
                while (!stop) {
                    swaps += renameat2(AT_FDCWD, (tree + "/link").c_str(), AT_FDCWD,
                                       results.c_str(), RENAME_EXCHANGE) == 0;
                    usleep(50);
                }
            });
            BatchObserver observer;
            summary = ConvertFiles(files, ToUtf8(Destination::Folder, results), observer);
            stop = true;
            meddler.join();
        }
        // The real folder back under its name, and what it holds.
        if (fs::is_symlink(results)) {
            renameat2(AT_FDCWD, (tree + "/link").c_str(), AT_FDCWD, results.c_str(),
                      RENAME_EXCHANGE);
        }
        std::size_t held = 0;
        for (const auto& entry : fs::directory_iterator(results)) {
            const std::string name = entry.path().filename().string();
            ++held;
            EXPECT_TRUE(test::BytesEq(Utf8(name), ReadFileBytes(entry.path().string()))) << name;
        }
        EXPECT_EQ(held, summary.written);
        EXPECT_EQ(summary.written + summary.failed.size(), files.size());
        fs::remove_all(results);
    }
    EXPECT_GT(swaps, 0);
    EXPECT_EQ(Snapshot(outside), (std::map<std::string, std::string>{{"0.txt", "someone else's"}}));
}

// Copies and replacements made while no thread can be started (a limit on processes): every file
// is still written, where it goes and as it should be.
TEST(ConcurrencyTest, WithoutThreadsEveryFileIsStillWritten) {
    TempDir dir;
    chmod(dir.Folder().c_str(), 0777);
    std::vector<BatchFile> copies, inPlace;
    for (int i = 0; i < 300; ++i) {
        const std::string name =
            std::string(i % 2 == 0 ? "a" : "b") + "/" + std::to_string(i) + ".txt";
        const std::size_t lines = i == 7 ? kLargeLines : 1;
        for (const char* tree : {"src", "place"}) {
            const std::string path = dir.File(std::string(tree) + "/" + name);
            fs::create_directories(fs::path(path).parent_path());
            WriteFileBytes(path, Gbk(name, lines));
        }
        copies.push_back({dir.File("src/" + name), name, dir.File("src")});
        inPlace.push_back({dir.File("place/" + name), {}, dir.File("place")});
    }
    // Everything the other user must reach and write.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
        if (test::RunningAsRoot()) {
            lchown(entry.path().c_str(), 65534, 65534);
        }
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
    }
    const auto body = [&] {
        const rlimit none{0, 0};
        ASSERT_EQ(setrlimit(RLIMIT_NPROC, &none), 0);
        bool started = true;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            started = false;
        }
        ASSERT_FALSE(started) << "a thread could be started after all";
        BatchObserver observer;
        EXPECT_EQ(
            ConvertFiles(copies, ToUtf8(Destination::Folder, dir.File("out")), observer).written,
            copies.size());
        EXPECT_EQ(ConvertFiles(inPlace, ToUtf8(Destination::InPlace), observer).written,
                  inPlace.size());
    };
    test::RunningAsRoot() ? test::RunAsAnotherUser(body) : test::RunInChild(body);
    for (int i = 0; i < 300; ++i) {
        const std::string name =
            std::string(i % 2 == 0 ? "a" : "b") + "/" + std::to_string(i) + ".txt";
        const std::string expected = Utf8(name, i == 7 ? kLargeLines : 1);
        ASSERT_TRUE(test::BytesEq(expected, ReadFileBytes(dir.File("out/" + name)))) << name;
        ASSERT_TRUE(test::BytesEq(expected, ReadFileBytes(dir.File("place/" + name)))) << name;
    }
}

// The i-th of many files to replace, 250 to a folder.
std::string InPlaceName(int i) {
    return std::string(1, 's').append(std::to_string(i / 250)) + "/" + std::to_string(i) + ".txt";
}

// Runs in place over many files (to UTF-8 and back), in a process allowed the usual 1024 open
// files: every file is replaced. (Each file waiting for its group's commit holds descriptors, and
// so does each replaced file until it is closed.)
TEST(ConcurrencyTest, InPlaceManyFilesFitTheUsualLimitOfOpenFiles) {
    TempDir dir;
    std::vector<BatchFile> files;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = InPlaceName(i);
        fs::create_directories(dir.FsPath(name).parent_path());
        WriteFileBytes(dir.File(name), Gbk(name, 200));
        files.push_back({dir.File(name), {}, dir.Folder()});
    }
    ConversionOptions back = ToUtf8(Destination::InPlace);
    back.inputEncoding = EncodingUtf8;
    back.outputEncoding = EncodingAnsi;
    test::RunInChild([&] {
        const rlimit usual{1024, 1024};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
        for (const ConversionOptions& options : {ToUtf8(Destination::InPlace), back}) {
            BatchObserver observer;
            const BatchSummary summary = ConvertFiles(files, options, observer);
            EXPECT_EQ(summary.written, files.size()) << SummaryText(summary);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string name = InPlaceName(i);
        ASSERT_TRUE(test::BytesEq(Gbk(name, 200), ReadFileBytes(dir.File(name)))) << name;
    }
}

// Files replaced in place are committed a group at a time on a thread of their own while the next
// group is staged: each outcome is still its own file's, told in order, and a file changed before
// its group is committed keeps the change. (An open-file limit of 336 makes groups of ten.)
TEST(ConcurrencyTest, InPlaceGroupsCommittedWhileTheNextIsStagedTellEachFileItsOwn) {
    TempDir dir;
    constexpr std::size_t kFiles = 95;
    std::vector<BatchFile> files;
    for (std::size_t i = 1; i <= kFiles; ++i) {
        WriteFileBytes(dir.File(std::to_string(i) + ".txt"), Gbk(std::to_string(i)));
        files.push_back({dir.File(std::to_string(i) + ".txt")});
    }
    // Changed while the next file is converted: its group is still being staged then.
    auto changed = [](std::size_t i) { return i % 10 == 3 || i % 10 == 6; };
    const std::string added = "added meanwhile\n";
    test::RunInChild([&] {
        const rlimit few{336, 336};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
        Recorder observer;
        observer.onConverted = [&](std::size_t index) {
            if (index > 1 && changed(index - 1)) {
                const std::string path = dir.File(std::to_string(index - 1) + ".txt");
                WriteFileBytes(path, ReadFileBytes(path) + added);
            }
        };
        const BatchSummary summary = ConvertFiles(files, ToUtf8(Destination::InPlace), observer);
        ASSERT_EQ(observer.finished, OneTo(kFiles));
        for (std::size_t i = 1; i <= kFiles; ++i) {
            SCOPED_TRACE(i);
            const FileOutcome& outcome = observer.outcomes[i - 1];
            EXPECT_EQ(outcome.path, files[i - 1].path);
            EXPECT_EQ(outcome.written, !changed(i)) << outcome.reason;
            EXPECT_EQ(outcome.problem,
                      changed(i) ? FileProblem::ChangedMeanwhile : FileProblem::None);
        }
        EXPECT_EQ(summary.written, kFiles - 19);
    });
    for (std::size_t i = 1; i <= kFiles; ++i) {
        const std::string id = std::to_string(i);
        EXPECT_EQ(ReadFileBytes(dir.File(id + ".txt")), changed(i) ? Gbk(id) + added : Utf8(id))
            << i;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(kFiles))
        << "nothing left beside the files";
}

// A link to a file replaced in an earlier group, read after that group's commit put the new file
// in its place but before the run took the commit's outcomes: the file is still known as one
// already converted, not converted a second time (which would read its UTF-8 as GBK).
TEST(ConcurrencyTest, InPlaceALinkToAFileOfAGroupBeingCommittedIsNotConvertedAgain) {
    TempDir dir;
    std::vector<BatchFile> files;
    for (std::size_t i = 1; i <= 14; ++i) {
        WriteFileBytes(dir.File(std::to_string(i) + ".txt"), Gbk(std::to_string(i)));
        files.push_back({dir.File(std::to_string(i) + ".txt")});
    }
    fs::create_symlink("5.txt", dir.File("link.txt"));
    files.insert(files.begin() + 12, {dir.File("link.txt")}); // in the second group of ten
    test::RunInChild([&] {
        const rlimit few{336, 336};
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
        Recorder observer;
        observer.onStart = [&](std::size_t index) {
            if (index != 13) {
                return;
            }
            // Until the first group's commit has put 5.txt's replacement in place.
            for (int k = 0; k < 2000 && ReadFileBytes(dir.File("5.txt")) != Utf8("5"); ++k) {
                usleep(1000);
            }
        };
        const BatchSummary summary = ConvertFiles(files, ToUtf8(Destination::InPlace), observer);
        ASSERT_EQ(observer.outcomes.size(), files.size());
        EXPECT_EQ(observer.outcomes[12].problem, FileProblem::SameFile)
            << observer.outcomes[12].reason;
        EXPECT_EQ(summary.written, 14u);
    });
    for (std::size_t i = 1; i <= 14; ++i) {
        EXPECT_EQ(ReadFileBytes(dir.File(std::to_string(i) + ".txt")), Utf8(std::to_string(i)))
            << i;
    }
}
#endif

// Memory running out for any one of the large buffers a run takes (reading, converting, writing
// a file), in place and into a folder: a file told written holds its result, one told not written
// is as it was (and has no copy), and the summary counts what was written.
TEST(ConcurrencyTest, RunningOutOfMemoryAnywhereIsToldAsItIs) {
    for (const Destination destination : {Destination::InPlace, Destination::Folder}) {
        bool failedOne = true;
        for (long failing = 1; failedOne; ++failing) {
            SCOPED_TRACE((destination == Destination::InPlace ? "in place, " : "copies, ") +
                         std::string("large allocation ") + std::to_string(failing) + " fails");
            TempDir dir;
            std::vector<BatchFile> files;
            std::vector<std::string> names;
            for (int i = 0; i < 6; ++i) {
                names.push_back(std::to_string(i) + ".txt");
                WriteFileBytes(dir.File(names.back()), Gbk(names.back(), i < 2 ? kLargeLines : 9));
                files.push_back({dir.File(names.back()), {}, dir.Folder()});
            }
            const std::string out = dir.File("out");
            BatchObserver observer;
            largeAllocationsToFailure = failing;
            const BatchSummary summary = ConvertFiles(files, ToUtf8(destination, out), observer);
            failedOne = largeAllocationsToFailure <= 0;
            largeAllocationsToFailure = 0;

            std::set<std::string> notWritten;
            for (const std::vector<FileOutcome>* list : {&summary.failed, &summary.skipped}) {
                for (const FileOutcome& outcome : *list) {
                    notWritten.insert(outcome.path);
                }
            }
            EXPECT_EQ(summary.written + notWritten.size(), files.size());
            for (std::size_t i = 0; i < files.size(); ++i) {
                const std::size_t lines = i < 2 ? kLargeLines : 9;
                const std::string result = destination == Destination::InPlace
                                               ? files[i].path
                                               : dir.File("out/" + names[i]);
                if (notWritten.contains(files[i].path)) {
                    EXPECT_TRUE(test::BytesEq(Gbk(names[i], lines), ReadFileBytes(files[i].path)))
                        << names[i] << " told not written";
                    if (destination == Destination::Folder) {
                        EXPECT_FALSE(fs::exists(dir.FsPath("out/" + names[i]))) << names[i];
                    }
                } else {
                    EXPECT_TRUE(test::BytesEq(Utf8(names[i], lines), ReadFileBytes(result)))
                        << names[i] << " told written";
                }
            }
        }
    }
}

} // namespace
} // namespace qinghe::batch
