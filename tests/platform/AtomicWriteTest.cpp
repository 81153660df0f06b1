#include "platform/AtomicWrite.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

TEST(AtomicWriteTest, CreatesAndReplacesLeavingNothingElse) {
    TempDir dir;
    std::string path = dir.File("新.txt");
    WriteOutcome created = AtomicWriter().Write(path, std::string("A\0B", 3));
    ASSERT_TRUE(created.ok) << created.reason;
    EXPECT_EQ(created.folder, dir.Folder());
    EXPECT_BYTES_EQ(std::string("A\0B", 3), ReadFileBytes(path));

#ifdef _WIN32
    // Windows has attributes where POSIX has permission bits: the user's survive, ours (hidden,
    // temporary, as the file had while it was being written) do not stay.
    const std::wstring wide = PathOf(path).wstring();
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(AtomicWriter().Write(path, "second").ok);
    EXPECT_BYTES_EQ("second", ReadFileBytes(path));
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(AtomicWriter().Write(path, "third").ok);
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) &
                  (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_READONLY),
              0u);
#else
    test::SetPermissions(path, 0640);
    ASSERT_TRUE(AtomicWriter().Write(path, "second").ok);
    EXPECT_BYTES_EQ("second", ReadFileBytes(path));
    EXPECT_EQ(test::PermissionsOf(path), 0640u); // the permission bits survive the replacement
#endif
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"新.txt"});
}

TEST(AtomicWriteTest, LinkStaysLinkAndItsTargetIsReplaced) {
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    WriteFileBytes(dir.File("real/a.txt"), "old");
    MAKE_SYMLINK_OR_SKIP("real/a.txt", dir.File("link.txt"));

    WriteOutcome outcome = AtomicWriter().Write(dir.File("link.txt"), "new");
    ASSERT_TRUE(outcome.ok) << outcome.reason;
    EXPECT_TRUE(test::IsSymlink(dir.File("link.txt")));
#ifndef _WIN32 // libstdc++ reads no links on Windows
    EXPECT_EQ(fs::read_symlink(dir.FsPath("link.txt")), "real/a.txt");
#endif
    EXPECT_BYTES_EQ("new", ReadFileBytes(dir.File("real/a.txt")));
    EXPECT_EQ(outcome.folder, dir.File("real")); // the folder to flush is the target's
}

TEST(AtomicWriteTest, RefusalsKeepTheOldBytes) {
    TempDir dir;
    WriteFileBytes(dir.File("readonly.txt"), "keep me");
    test::SetPermissions(dir.File("readonly.txt"), 0444); // on Windows, the read-only attribute
    fs::create_directory(dir.path() / "folder.txt");
    WriteFileBytes(dir.File("plain"), "a file, not a folder");
#ifdef _WIN32
    // What stands for a permission error there: another program has the file open without
    // sharing it.
    WriteFileBytes(dir.File("held.txt"), "keep me too");
    const HANDLE held = CreateFileW(PathOf(dir.File("held.txt")).c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
#endif

    struct Refusal {
        const char* name;
        std::string path;
    };
    const Refusal refusals[] = {
        {"ReadOnlyFile", dir.File("readonly.txt")}, // refused even for root
        {"TargetIsFolder", dir.File("folder.txt")},   {"ParentIsFile", dir.File("plain/a.txt")},
        {"MissingFolder", dir.File("missing/a.txt")},
#ifdef _WIN32
        {"HeldWithoutSharing", dir.File("held.txt")},
#endif
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        WriteOutcome outcome = AtomicWriter().Write(r.path, "new bytes");
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.reason.empty());
    }
    EXPECT_BYTES_EQ("keep me", ReadFileBytes(dir.File("readonly.txt")));
#ifdef _WIN32
    CloseHandle(held);
    EXPECT_BYTES_EQ("keep me too", ReadFileBytes(dir.File("held.txt")));
    EXPECT_EQ(dir.Names(),
              (std::vector<std::string>{"folder.txt", "held.txt", "plain", "readonly.txt"}));
#else
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder.txt", "plain", "readonly.txt"}));
#endif
}

// Folders have no write permission bit on Windows (their read-only attribute does not stop
// writing into them), and there is no file size limit to set there.
#ifndef _WIN32
TEST(AtomicWriteTest, FolderWithoutWritePermissionKeepsTheFile) {
    TempDir dir;
    fs::create_directory(dir.FsPath("locked"));
    WriteFileBytes(dir.File("locked/a.txt"), "old");
    // Only the folder is in the way: the file itself may be written by anyone.
    test::SetPermissions(dir.File("locked/a.txt"), 0666);
    test::SetPermissions(dir.File("locked"), 0555);
    test::SetPermissions(dir.Folder(), 0755);
    test::RunUnprivileged(
        [&] { EXPECT_FALSE(AtomicWriter().Write(dir.File("locked/a.txt"), "new").ok); });
    EXPECT_BYTES_EQ("old", ReadFileBytes(dir.File("locked/a.txt")));
}

// A write that fails half-way (here: over the file size limit, as a full disk would) removes the
// temporary file and leaves the destination as it was.
TEST(AtomicWriteTest, WriteFailingHalfWayKeepsTheOldBytes) {
    TempDir dir;
    WriteFileBytes(dir.File("a.txt"), "old");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    WriteOutcome outcome = AtomicWriter().Write(dir.File("a.txt"), std::string(100000, 'x'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(outcome.ok);
    EXPECT_BYTES_EQ("old", ReadFileBytes(dir.File("a.txt")));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.txt"});
}
#endif

#ifndef _WIN32
// A copy made by handle: a new name is taken in one step, an existing file is replaced, and what
// may not be replaced (a read-only file, a folder, a link) is left as it is, with nothing left
// behind. The copy gets its source's bits less the umask, only the owner's where an ACL decides
// the source's access, and the time asked for.
TEST(AtomicWriteTest, CreateTakesNewNamesReplacesFilesAndRefusesTheRest) {
    TempDir dir;
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    const mode_t oldMask = umask(022);
    AtomicWriter writer;
    auto like = [](unsigned permissions, bool accessList = false) {
        FileIdentity source;
        source.permissions = permissions;
        source.owner = geteuid();
        source.group = getegid();
        source.accessList = accessList;
        return source;
    };
    const struct {
        const char* name;
        FileIdentity source;
        unsigned mode;
    } copies[] = {
        {"plain.txt", like(0644), 0644},
        {"group.txt", like(0640), 0640},
        {"masked.txt", like(0666), 0644},
        {"acl.txt", like(0640, true), 0600},
    };
    const long long time = 1700000000123456789LL;
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        const WriteOutcome written = writer.Create(folder, copy.name, "new", copy.source, time);
        ASSERT_TRUE(written.ok) << written.reason;
        EXPECT_EQ(written.folder, dir.Folder());
        EXPECT_BYTES_EQ("new", ReadFileBytes(dir.File(copy.name)));
        EXPECT_EQ(test::PermissionsOf(dir.File(copy.name)), copy.mode);
        FileIdentity made;
        ASSERT_TRUE(IdentityOf(dir.File(copy.name), made));
        EXPECT_EQ(made.modifiedNs, time);
    }
    umask(oldMask);
    ASSERT_TRUE(writer.Create(folder, "plain.txt", "newer", like(0644)).ok);
    EXPECT_BYTES_EQ("newer", ReadFileBytes(dir.File("plain.txt")));

    WriteFileBytes(dir.File("readonly.txt"), "kept");
    test::SetPermissions(dir.File("readonly.txt"), 0444);
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(symlink("plain.txt", dir.File("link.txt").c_str()), 0);
    const struct {
        const char* name;
        const char* why;
    } refusals[] = {
        {"readonly.txt", "目标文件只读"},
        {"folder", "目标不是普通文件"},
        {"link.txt", "目标是链接"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        const WriteOutcome written = writer.Create(folder, r.name, "must not land", like(0644));
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.reason, r.why);
    }
    EXPECT_BYTES_EQ("kept", ReadFileBytes(dir.File("readonly.txt")));
    EXPECT_BYTES_EQ("newer", ReadFileBytes(dir.File("plain.txt")));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"acl.txt", "folder", "group.txt", "link.txt",
                                                     "masked.txt", "plain.txt", "readonly.txt"}));
    EXPECT_EQ(writer.SyncWritten(), "");
}
#endif

TEST(AtomicWriteTest, RecognisesItsTemporaryNames) {
    EXPECT_TRUE(IsTemporaryName(".~qinghe-123-0.tmp"));
    EXPECT_FALSE(IsTemporaryName(".~qinghe-.tmp"));
    EXPECT_FALSE(IsTemporaryName("qinghe-1-0.tmp"));
    EXPECT_FALSE(IsTemporaryName(".~qinghe-1-0.txt"));
}

#ifdef _WIN32
// A process of our own, started suspended (alive until Kill) or run to its end (gone); its id is
// not given to another process while the handle is open.
class ChildProcess {
public:
    explicit ChildProcess(bool finish) {
        wchar_t command[] = L"cmd.exe /c exit 0";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE,
                            finish ? CREATE_NO_WINDOW : CREATE_SUSPENDED | CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &info)) {
            return;
        }
        CloseHandle(info.hThread);
        process_ = info.hProcess;
        pid_ = info.dwProcessId;
        if (finish) {
            WaitForSingleObject(process_, INFINITE);
        }
    }
    ~ChildProcess() {
        if (process_ != nullptr) {
            TerminateProcess(process_, 0);
            WaitForSingleObject(process_, INFINITE);
            CloseHandle(process_);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    unsigned long pid() const { return pid_; }

private:
    HANDLE process_ = nullptr;
    unsigned long pid_ = 0;
};
#endif

// A killed run can leave a named temporary file (where the file system has no unnamed ones); the
// next write into that folder removes it once its process is gone, and no other.
TEST(AtomicWriteTest, TemporariesOfGoneProcessesAreRemoved) {
#ifdef _WIN32
    const ChildProcess goneChild(true), aliveChild(false);
    ASSERT_NE(goneChild.pid(), 0u);
    ASSERT_NE(aliveChild.pid(), 0u);
    const unsigned long gone = goneChild.pid(), alive = aliveChild.pid();
    const unsigned long own = GetCurrentProcessId();
#else
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    const pid_t alive = 1; // pid 1 is always there
    const pid_t own = getpid();
#endif
    TempDir dir;
    const std::string stale = ".~qinghe-" + std::to_string(gone) + "-0.tmp";
    const std::string living = ".~qinghe-" + std::to_string(alive) + "-0.tmp";
    const std::string ours = ".~qinghe-" + std::to_string(own) + "-7.tmp";
    for (const std::string& name : {stale, living, ours}) {
        test::WriteFileBytes(dir.File(name), "half");
    }

    AtomicWriter writer;
    ASSERT_TRUE(writer.Write(dir.File("a.txt"), "new").ok);

    EXPECT_FALSE(fs::exists(dir.path() / stale));
    EXPECT_TRUE(fs::exists(dir.path() / living));
    EXPECT_TRUE(fs::exists(dir.path() / ours));
}

} // namespace
} // namespace qinghe::platform
