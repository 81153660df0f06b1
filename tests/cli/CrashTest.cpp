// Kills qinghe-cli at random moments while it rewrites a folder in place: every file must stay
// either as it was or completely converted, whatever the moment.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "batch/PathText.h"
#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace qinghe::cli {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

struct Forms {
    std::string original;  // code page 936
    std::string converted; // UTF-8 with its mark
};

// Files of 2 to 8 KB of Chinese and ASCII text, each in both of its forms.
std::map<std::string, Forms> MakeFiles(const TempDir& dir, int count, std::mt19937& random) {
    const std::pair<std::string, std::string> pieces[] = {
        {"\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"}, // 中文
        {"\xB1\xE0\xC2\xEB", "\xE7\xBC\x96\xE7\xA0\x81"}, // 编码
        {"text ", "text "},
        {"\r\n", "\r\n"},
    };
    std::map<std::string, Forms> files;
    for (int i = 0; i < count; ++i) {
        std::size_t size = std::uniform_int_distribution<std::size_t>(2048, 8192)(random);
        Forms forms{{}, "\xEF\xBB\xBF"};
        while (forms.original.size() < size) {
            const auto& piece = pieces[random() % std::size(pieces)];
            forms.original += piece.first;
            forms.converted += piece.second;
        }
        std::string name = std::to_string(i) + ".txt";
        std::string path = dir.File(name);
        WriteFileBytes(path, forms.original);
        files[path] = std::move(forms);
    }
    return files;
}

// Starts qinghe-cli on the folder; `environment` adds to this process's environment.
pid_t StartCli(const std::string& folder, std::vector<std::string> environment = {}) {
    const char* argv[] = {QINGHE_CLI_PATH, "--to", "utf8", "--bom", "--in-place", "-q", "-f", "*",
                          folder.c_str(),  nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    int error =
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << "cannot start " << argv[0];
    return error == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Every file whole in one of its two forms; nothing else in the folder but temporary files the
// listing ignores. Returns how many are converted.
std::size_t CheckFolder(const TempDir& dir, const std::map<std::string, Forms>& files) {
    std::size_t converted = 0;
    for (const auto& [path, forms] : files) {
        std::string bytes = ReadFileBytes(path);
        if (bytes == forms.converted) {
            ++converted;
        } else {
            EXPECT_TRUE(bytes == forms.original)
                << path << " is neither original nor converted: " << bytes.size() << " bytes";
        }
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        EXPECT_TRUE(files.count(entry.path().string()) == 1 || platform::IsTemporaryName(name))
            << "left behind: " << name;
    }
    EXPECT_EQ(platform::ListFolderFiles(dir.path().string(), "*").size(), files.size());
    return converted;
}

TEST(CliCrashTest, KilledRunsLeaveEveryFileWholeOrConverted) {
    unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    constexpr int kFiles = 600;
    constexpr int kKills = 8;

    // A run on a copy tells how long the conversion takes until the last file is written (the
    // flush to disk after it can take much longer), so that the kills land inside it.
    TempDir calibration;
    auto copies = MakeFiles(calibration, kFiles, random);
    const auto& [lastPath, lastForms] = *copies.rbegin(); // the run's order is by name
    auto begin = std::chrono::steady_clock::now();
    pid_t calibrating = StartCli(calibration.path().string());
    ASSERT_GT(calibrating, 0);
    while (ReadFileBytes(lastPath) != lastForms.converted &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(30)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begin);
    ASSERT_EQ(Wait(calibrating), 0);
    CheckFolder(calibration, copies);

    TempDir dir;
    auto files = MakeFiles(dir, kFiles, random);
    // Each run starts again from the first file, so later kills come later to reach new files.
    std::vector<long> delays;
    for (int round = 0; round < kKills; ++round) {
        delays.push_back(std::uniform_int_distribution<long>(0, runTime.count())(random));
    }
    std::sort(delays.begin(), delays.end());
    std::string progress; // files converted after each kill, kept with the test's result
    for (int round = 0; round < kKills; ++round) {
        pid_t pid = StartCli(dir.path().string());
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delays[round]));
        kill(pid, SIGKILL);
        Wait(pid);
        SCOPED_TRACE("after kill " + std::to_string(round + 1));
        progress += std::to_string(CheckFolder(dir, files)) + " ";
    }
    RecordProperty("ConvertedAfterEachKill", progress);
    // A run left alone finishes the job.
    EXPECT_EQ(Wait(StartCli(dir.path().string())), 0);
    EXPECT_EQ(CheckFolder(dir, files), files.size());
}

// Where the file system has no unnamed temporary files, the new content is written under a
// temporary name first. Ctrl+C or SIGTERM while that name exists removes it on the way out: the
// stopped run leaves the folder exactly as it was.
TEST(CliCrashTest, StoppedRunRemovesItsNamedTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        const std::string original = "\xD6\xD0\xCE\xC4\r\n"; // 中文 in code page 936
        WriteFileBytes(dir.File("a.txt"), original);
        // The sanitizers' runtime wants to be loaded first; the stand-in comes before it here.
        const pid_t pid =
            StartCli(dir.path().string(), {"LD_PRELOAD=" QINGHE_NAMED_TEMPORARY_SHIM,
                                           "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
        ASSERT_GT(pid, 0);
        const auto begin = std::chrono::steady_clock::now();
        auto hasTemporary = [&dir] {
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                if (platform::IsTemporaryName(entry.path().filename().string())) {
                    return true;
                }
            }
            return false;
        };
        while (!hasTemporary() &&
               std::chrono::steady_clock::now() - begin < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(hasTemporary()) << "no temporary file appeared";
        kill(pid, signal);
        const int status = Wait(pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"a.txt"});
        EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), original);
    }
}

} // namespace
} // namespace qinghe::cli
