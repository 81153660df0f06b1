// Folders and files reached by handle on Windows: what lies below an open folder is opened,
// listed, written and replaced relative to its handle, whatever happens to the names meanwhile,
// and other programs are never locked out of the files read.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include "platform/AtomicWrite.h"
#include "platform/FileSystem.h"
#include "platform/Folder.h"
#include "support/TestSupport.h"

namespace qinghe::platform {
namespace {

// A source file with these permission bits, as a copy takes them over.
FileIdentity Like(unsigned permissions) {
    FileIdentity source;
    source.permissions = permissions;
    return source;
}

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

std::wstring Wide(const std::string& path) {
    return PathOf(path).wstring();
}

DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesW(Wide(path).c_str());
}

// Every name in a folder, our temporary files included, sorted.
std::vector<std::string> NamesIn(const OpenFolder& folder) {
    std::vector<std::string> names;
    for (const FolderEntry& entry : folder.List().value_or(std::vector<FolderEntry>{})) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The owner and DACL of a file as text.
std::wstring SecurityText(const std::string& path) {
    DWORD needed = 0;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    GetFileSecurityW(Wide(path).c_str(), parts, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    wchar_t* text = nullptr;
    if (needed == 0 ||
        !GetFileSecurityW(Wide(path).c_str(), parts, descriptor.data(), needed, &needed) ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor.data(), SDDL_REVISION_1,
                                                              parts, &text, nullptr)) {
        return {};
    }
    std::wstring result = text;
    LocalFree(text);
    return result;
}

// What Wine does otherwise: it keeps a file deleted while open as it was, and tells of no pending
// delete, until its last handle goes; it cannot set a file's creation time; and it renames a file
// into a folder by the folder's handle only while the folder keeps its path (else it refuses, and
// cannot delete the temporary file there either).
bool UnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

long long ModifiedNs(const std::string& path) {
    FileIdentity identity;
    return IdentityOf(path, identity) ? identity.modifiedNs : -1;
}

TEST(FolderWindowsTest, FoldersAreReachedByTheirHandles) {
    TempDir dir;
    const OpenFolder top = OpenFolder::Open(dir.Folder());
    ASSERT_TRUE(top.Valid()) << top.Why();

    // Made on the way, whichever separator; named by the path they were opened by.
    const OpenFolder deep = top.Below("甲/乙\\丙", true);
    ASSERT_TRUE(deep.Valid()) << deep.Why();
    EXPECT_EQ(deep.Path(), dir.Folder() + "\\甲\\乙\\丙");
    EXPECT_TRUE(IsFolder(dir.File("甲/乙/丙")));
    const OpenFolder middle = top.Below("甲\\乙");
    ASSERT_TRUE(middle.Valid()) << middle.Why();
    EXPECT_TRUE(deep.StillAt(middle, "丙"));
    EXPECT_TRUE(deep.Identity().SameFileAs(middle.Child("丙").Identity()));
    EXPECT_TRUE(top.Listable() && middle.Listable() && deep.Listable());

    AtomicWriter writer;
    ASSERT_TRUE(writer.Create(deep, "文.txt", "text", Like(0644)).ok);
    ASSERT_TRUE(deep.Child("子", true).Valid());
    std::vector<FolderEntry> entries = deep.List().value_or(std::vector<FolderEntry>{});
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "子");
    EXPECT_EQ(entries[0].kind, FolderEntry::Folder);
    EXPECT_EQ(entries[1].name, "文.txt");
    EXPECT_EQ(entries[1].kind, FolderEntry::File);
    FileIdentity file;
    ASSERT_TRUE(IdentityOf(dir.File("甲/乙/丙/文.txt"), file));
    EXPECT_EQ(entries[1].inode, file.inode);

    // The folder renamed away, and another made under its name: the handle still reaches the
    // first, and knows it is no longer there.
    ASSERT_TRUE(
        MoveFileW(Wide(dir.File("甲/乙/丙")).c_str(), Wide(dir.File("甲/乙/移走")).c_str()));
    ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("甲/乙/丙")).c_str(), nullptr));
    EXPECT_FALSE(deep.StillAt(middle, "丙"));
    EXPECT_TRUE(deep.StillAt(middle, "移走"));
    const WriteOutcome later = writer.Create(deep, "后.txt", "later", Like(0644));
    EXPECT_EQ(NamesIn(middle.Child("丙")), std::vector<std::string>{});
    if (UnderWine()) {
        EXPECT_FALSE(later.ok);
    } else {
        ASSERT_TRUE(later.ok) << later.reason;
        EXPECT_BYTES_EQ("later", ReadFileBytes(dir.File("甲/乙/移走/后.txt")));
    }
}

TEST(FolderWindowsTest, ChildrenThatAreNoFoldersOrNoNamesAreRefused) {
    TempDir dir;
    WriteFileBytes(dir.File("file"), "a file");
    WriteFileBytes(test::VerbatimPath(dir.File("aux")), "made through \\\\?\\");
    const OpenFolder top = OpenFolder::Open(dir.Folder());
    const struct {
        const char* name;
        bool create;
        const char* why;
    } cases[] = {
        {"file", false, "不是文件夹"},
        {"file", true, "不是文件夹"},
        {"missing", false, "不存在"},
        {"aux", false, "名称是 Windows 保留的设备名"},
        {"nul", true, "名称是 Windows 保留的设备名"},
        {"..", false, "名称无效"},
        {"a:stream", true, "名称无效"},
        {"dot.", true, "名称无效"},
        {"", true, "名称无效"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenFolder child = top.Child(c.name, c.create);
        EXPECT_FALSE(child.Valid());
        EXPECT_EQ(child.Why(), c.why);
    }
    EXPECT_FALSE(OpenFolder::Open(dir.File("file")).Listable());
    EXPECT_EQ(OpenFolder::Open(dir.File("missing")).Why(), "不存在");
    EXPECT_FALSE(top.Below("missing/deeper").Valid());
    // Nothing was made.
    EXPECT_EQ(NamesIn(top), (std::vector<std::string>{"aux", "file"}));
}

TEST(FolderWindowsTest, InputFilesLockNobodyOutAndNoticeChanges) {
    TempDir dir;
    const std::string path = dir.File("a.txt");
    WriteFileBytes(path, "first");
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    InputFile input = InputFile::Open(folder, "a.txt", nullptr, true);
    ASSERT_TRUE(input.Valid()) << input.Why();
    std::string read;
    ASSERT_TRUE(input.ReadAll(read));
    EXPECT_BYTES_EQ("first", read);
    EXPECT_EQ(input.Identity().size, 5u);
    EXPECT_EQ(input.HomeName(), "a.txt");
    EXPECT_TRUE(input.Home().Identity().SameFileAs(folder.Identity()));
    EXPECT_TRUE(input.Unchanged());

    // Another program may write to it meanwhile...
    const HANDLE other = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(other, " and more", 9, &written, nullptr));
    CloseHandle(other);
    EXPECT_FALSE(input.Unchanged());

    // ...and delete it.
    InputFile again = InputFile::Open(folder, "a.txt", nullptr, false);
    ASSERT_TRUE(again.Valid()) << again.Why();
    EXPECT_TRUE(again.Unchanged());
    EXPECT_TRUE(DeleteFileW(Wide(path).c_str()));
    if (!UnderWine()) {
        EXPECT_FALSE(again.Unchanged());
    }
}

TEST(FolderWindowsTest, InputFilesThatMayNotBeReadOrReplacedSayWhy) {
    TempDir dir;
    for (const char* name : {"a.txt", "readonly.txt", "held.txt"}) {
        WriteFileBytes(dir.File(name), "text");
    }
    ASSERT_TRUE(
        SetFileAttributesW(Wide(dir.File("readonly.txt")).c_str(), FILE_ATTRIBUTE_READONLY));
    WriteFileBytes(test::VerbatimPath(dir.File("nul.txt")), "made through \\\\?\\");
    ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("folder")).c_str(), nullptr));
    // Held by a program that lets others read it, but not write or delete it.
    const HANDLE held = CreateFileW(Wide(dir.File("held.txt")).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    FileIdentity listed;
    ASSERT_TRUE(IdentityOf(dir.File("held.txt"), listed));

    const struct {
        const char* name;
        bool forReplacing;
        unsigned long long listedInode;
        const char* why; // empty: it opens
    } cases[] = {
        {"a.txt", true, 0, ""},
        {"readonly.txt", false, 0, ""},
        {"readonly.txt", true, 0, "文件只读"},
        {"held.txt", false, listed.inode, ""},
        {"held.txt", true, 0, "文件被其他程序占用"},
        {"missing.txt", false, 0, "不存在"},
        {"folder", false, 0, "不是普通文件"},
        {"nul.txt", false, 0, "名称是 Windows 保留的设备名"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InputFile input =
            InputFile::Open(folder, c.name, nullptr, c.forReplacing, c.listedInode);
        EXPECT_EQ(input.Valid(), *c.why == '\0');
        EXPECT_EQ(input.Why(), c.why);
        EXPECT_FALSE(input.LinkOutside());
        EXPECT_FALSE(input.ReplacedSinceListed());
    }
    // Another file than the one listed opens, and says so.
    EXPECT_TRUE(
        InputFile::Open(folder, "a.txt", nullptr, false, listed.inode).ReplacedSinceListed());
    CloseHandle(held);
}

TEST(FolderWindowsTest, CreateWritesByHandleAndNeverOverWhatItMayNotReplace) {
    TempDir dir;
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    AtomicWriter writer;
    const long long time = 1700000000123456700LL;

    WriteOutcome written = writer.Create(folder, "新.txt", "new", Like(0644), time);
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_EQ(written.status, WriteOutcome::Written);
    EXPECT_EQ(written.folder, dir.Folder());
    EXPECT_BYTES_EQ("new", ReadFileBytes(dir.File("新.txt")));
    EXPECT_EQ(ModifiedNs(dir.File("新.txt")), time);
    const DWORD ours = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(AttributesOf(dir.File("新.txt")) & ours, 0u);
    written = writer.Create(folder, "新.txt", "newer", Like(0600));
    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_BYTES_EQ("newer", ReadFileBytes(dir.File("新.txt")));

    // A copy of a source without any write bit is read-only, and then left alone.
    ASSERT_TRUE(writer.Create(folder, "只读.txt", "kept", Like(0444)).ok);
    EXPECT_EQ(AttributesOf(dir.File("只读.txt")) & ours,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("folder")).c_str(), nullptr));
    WriteFileBytes(dir.File("held.txt"), "held");
    const HANDLE held = CreateFileW(Wide(dir.File("held.txt")).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const struct {
        const char* name;
        const char* why;
    } refusals[] = {
        {"只读.txt", "目标文件只读"},
        {"folder", "目标不是普通文件"},
        {"held.txt", "无法替换目标（文件被其他程序占用）"},
        {"CON", "目标名称是 Windows 保留的设备名"},
        {"a:b", "目标名称无效"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        written = writer.Create(folder, r.name, "must not land", Like(0644));
        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.status, WriteOutcome::Failed);
        EXPECT_EQ(written.reason, r.why);
    }
    CloseHandle(held);
    EXPECT_BYTES_EQ("kept", ReadFileBytes(dir.File("只读.txt")));
    EXPECT_BYTES_EQ("held", ReadFileBytes(dir.File("held.txt")));
    EXPECT_EQ(NamesIn(folder),
              (std::vector<std::string>{"folder", "held.txt", "只读.txt", "新.txt"}));
    EXPECT_EQ(writer.SyncWritten(), "");
}

TEST(FolderWindowsTest, ReplaceKeepsAttributesSecurityAndTimes) {
    TempDir dir;
    const std::string path = dir.File("a.txt");
    WriteFileBytes(path, "old text");
    // A protected DACL of its own, which the folder would not give a new file.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;FA;;;WD)(A;;FR;;;BU)", SDDL_REVISION_1, &descriptor, nullptr));
    ASSERT_TRUE(SetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);
    ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = AttributesOf(path) & kept; // those that the file system keeps
    ASSERT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    const std::wstring security = SecurityText(path);
    ASSERT_FALSE(security.empty());
    FILETIME created{};
    {
        const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(GetFileTime(file, &created, nullptr, nullptr));
        CloseHandle(file);
    }
    const OpenFolder folder = OpenFolder::Open(dir.Folder());
    const InputFile source = InputFile::Open(folder, "a.txt", nullptr, true);
    ASSERT_TRUE(source.Valid()) << source.Why();
    const long long time = 1600000000000000000LL;

    const WriteOutcome written = AtomicWriter().Replace(source, "new text", {false, time});

    ASSERT_TRUE(written.ok) << written.reason;
    EXPECT_EQ(written.status, WriteOutcome::Written);
    EXPECT_EQ(written.folder, dir.Folder());
    EXPECT_BYTES_EQ("new text", ReadFileBytes(path));
    FileIdentity now;
    ASSERT_TRUE(IdentityOf(path, now));
    EXPECT_FALSE(now.SameFileAs(source.Identity())); // a new file took its place
    EXPECT_EQ(now.modifiedNs, time);
    EXPECT_EQ(AttributesOf(path) & (kept | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_READONLY |
                                    FILE_ATTRIBUTE_SYSTEM),
              attributes);
    EXPECT_EQ(SecurityText(path), security);
    const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    FILETIME createdNow{};
    ASSERT_TRUE(GetFileTime(file, &createdNow, nullptr, nullptr));
    CloseHandle(file);
    if (!UnderWine()) {
        EXPECT_EQ(CompareFileTime(&created, &createdNow), 0);
    }
    EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"a.txt"});
}

// What another program did to a file between its opening and its replacement stays as it did it.
TEST(FolderWindowsTest, ReplaceLeavesAFileChangedMeanwhileAsItIs) {
    const struct {
        const char* name;
        std::function<void(const TempDir&)> meddle;
        const char* left; // what a.txt holds afterwards; null: nothing is there
    } cases[] = {
        {"Appended",
         [](const TempDir& dir) {
             const HANDLE file = CreateFileW(Wide(dir.File("a.txt")).c_str(), FILE_APPEND_DATA,
                                             FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             DWORD written = 0;
             WriteFile(file, "+", 1, &written, nullptr);
             CloseHandle(file);
         },
         "old+"},
        {"RenamedAndReplaced",
         [](const TempDir& dir) {
             MoveFileW(Wide(dir.File("a.txt")).c_str(), Wide(dir.File("b.txt")).c_str());
             WriteFileBytes(dir.File("a.txt"), "another");
         },
         "another"},
        {"Deleted", [](const TempDir& dir) { DeleteFileW(Wide(dir.File("a.txt")).c_str()); },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFileBytes(dir.File("a.txt"), "old");
        const OpenFolder folder = OpenFolder::Open(dir.Folder());
        const InputFile source = InputFile::Open(folder, "a.txt", nullptr, true);
        ASSERT_TRUE(source.Valid()) << source.Why();
        c.meddle(dir);

        const WriteOutcome written = AtomicWriter().Replace(source, "new", {false, -1});

        EXPECT_FALSE(written.ok);
        EXPECT_EQ(written.status, WriteOutcome::Changed);
        if (c.left != nullptr) {
            EXPECT_BYTES_EQ(c.left, ReadFileBytes(dir.File("a.txt")));
        } else {
            EXPECT_EQ(AttributesOf(dir.File("a.txt")), INVALID_FILE_ATTRIBUTES);
        }
        for (const std::string& name : NamesIn(folder)) {
            EXPECT_FALSE(IsTemporaryName(name)) << name;
        }
    }
}

// Wine makes no symbolic links; Windows does for administrators and in developer mode.
TEST(FolderWindowsTest, LinksAreNeverFollowedOutOfTheirFolder) {
    TempDir dir, elsewhere;
    ASSERT_TRUE(CreateDirectoryW(Wide(dir.File("real")).c_str(), nullptr));
    WriteFileBytes(dir.File("real/target.txt"), "inside");
    WriteFileBytes(elsewhere.File("victim.txt"), "outside");
    MAKE_SYMLINK_OR_SKIP("real\\target.txt", dir.File("in.txt"));
    MAKE_SYMLINK_OR_SKIP(elsewhere.File("victim.txt"), dir.File("out.txt"));
    MAKE_SYMLINK_OR_SKIP("real", dir.File("linked"), true);
    const OpenFolder root = OpenFolder::Open(dir.Folder());

    std::vector<FolderEntry> entries = root.List().value_or(std::vector<FolderEntry>{});
    for (const FolderEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.kind, entry.name == "real" ? FolderEntry::Folder : FolderEntry::Link);
        EXPECT_EQ(entry.leadsToFile, entry.name.ends_with(".txt"));
    }
    EXPECT_EQ(root.Child("linked").Why(), "是链接");
    EXPECT_EQ(root.Child("in.txt").Why(), "是链接");

    // Inside the folder: followed, and replaced where the file itself lies.
    const InputFile in = InputFile::Open(root, "in.txt", &root, true);
    ASSERT_TRUE(in.Valid()) << in.Why();
    EXPECT_EQ(in.HomeName(), "target.txt");
    FileIdentity real;
    ASSERT_TRUE(IdentityOf(dir.File("real"), real));
    EXPECT_TRUE(in.Home().Identity().SameFileAs(real));
    ASSERT_TRUE(AtomicWriter().Replace(in, "converted", {false, -1}).ok);
    EXPECT_BYTES_EQ("converted", ReadFileBytes(dir.File("real/target.txt")));
    EXPECT_TRUE(test::IsSymlink(dir.File("in.txt")));

    // Out of it: refused below a root, followed for a file named on its own.
    const InputFile out = InputFile::Open(root, "out.txt", &root, false);
    EXPECT_FALSE(out.Valid());
    EXPECT_TRUE(out.LinkOutside());
    EXPECT_TRUE(InputFile::Open(root, "out.txt", nullptr, false).Valid());

    // Nothing is written through a link.
    const WriteOutcome written = AtomicWriter().Create(root, "out.txt", "through", Like(0644));
    EXPECT_EQ(written.reason, "目标是链接");
    EXPECT_BYTES_EQ("outside", ReadFileBytes(elsewhere.File("victim.txt")));
}

} // namespace
} // namespace qinghe::platform
