// Looks at the installer as a user meets it, for packaging/test-installer*.sh:
//   qinghe-installer-probe --resources setup.exe qinghe.ico
//       the icons of setup.exe are those of qinghe.ico, all of them and nothing else (exit code),
//       and its version information, printed as NAME=VALUE
//   qinghe-installer-probe --registry KEY
//       the values of the key of HKEY_LOCAL_MACHINE (64-bit view), printed as NAME=VALUE, text in
//       UTF-8 whatever the system's code page
//   qinghe-installer-probe --install FOLDER [--pause]
//       steps through the running installer's pages (welcome, folder, where FOLDER is typed,
//       progress, finish, left with its box to run the window as it is), then waits for the
//       window the finish page started, says whether the installer started it itself, and
//       closes it
//   qinghe-installer-probe --uninstall yes|no [--pause]
//       confirms the running uninstaller and answers its question about the settings
// Each page it reaches is printed as lines "page<TAB>class<TAB>caption<TAB>state" for every
// control of the page and of the dialog around it (state: "checked" for a checked box), and a
// line "page<TAB>title<TAB>caption" for the dialog's title. With --pause it then prints
// "shot page left top width height" (the dialog on the screen) and waits for a line on standard
// input before going on, so that a picture of the page can be taken. Exits 1, saying why, when a
// page does not come.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool pauseAtPages = false;

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Asked of the control itself, which answers for another process too.
std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::vector<HWND> Descendants(HWND window) {
    std::vector<HWND> found;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(data)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The visible control of dialog whose caption starts with text, or nullptr.
HWND ControlSaying(HWND dialog, const std::wstring& text) {
    for (HWND child : Descendants(dialog)) {
        if (IsWindowVisible(child) && TextOf(child).starts_with(text)) {
            return child;
        }
    }
    return nullptr;
}

// Waits for done() to be true, a tenth of a second at a time, for at most two minutes (Wine's
// first start of a program and the copying take some seconds).
template <class Done> bool WaitUntil(Done done) {
    for (int i = 0; i < 1200; ++i) {
        if (done()) {
            return true;
        }
        Sleep(100);
    }
    return false;
}

// The window found() gives once it gives one, or nullptr.
template <class Find> HWND WaitFor(Find found) {
    HWND window = nullptr;
    WaitUntil([&] { return (window = found()) != nullptr; });
    return window;
}

// The visible dialog on the desktop whose title starts with title and that holds a control whose
// caption starts with text.
HWND DialogOnScreen(const std::wstring& title, const std::wstring& text) {
    struct Search {
        const std::wstring* title;
        const std::wstring* text;
        HWND found;
    } search{&title, &text, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            if (IsWindowVisible(window) && ClassOf(window) == L"#32770" &&
                TextOf(window).starts_with(*s.title) && ControlSaying(window, *s.text) != nullptr) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Prints the page's controls and, with --pause, where it is on the screen, and waits to be told
// to go on.
void Show(const char* page, HWND dialog) {
    Sleep(300); // for the page to draw itself
    std::printf("%s\ttitle\t%s\n", page, Utf8(TextOf(dialog)).c_str());
    for (HWND child : Descendants(dialog)) {
        std::wstring text = TextOf(child);
        // Hidden controls, and the name of a picture's resource in a picture's caption.
        if (!IsWindowVisible(child) || text.starts_with(L'\xffff')) {
            continue;
        }
        for (wchar_t& c : text) {
            c = c == L'\r' || c == L'\n' || c == L'\t' ? L' ' : c;
        }
        const bool checked =
            ClassOf(child) == L"Button" && SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        std::printf("%s\t%s\t%s\t%s\n", page, Utf8(ClassOf(child)).c_str(), Utf8(text).c_str(),
                    checked ? "checked" : "");
    }
    if (pauseAtPages) {
        RECT place;
        GetWindowRect(dialog, &place);
        std::printf("shot %s %ld %ld %ld %ld\n", page, place.left, place.top,
                    place.right - place.left, place.bottom - place.top);
        std::fflush(stdout);
        char line[16];
        std::fgets(line, sizeof line, stdin);
    }
    std::fflush(stdout);
}

int Fail(const char* what) {
    std::printf("FAILED: %s\n", what);
    return 1;
}

// Presses the dialog's button with the identifier given (1: next, install, finish or close).
void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

bool Gone(HWND window) {
    return WaitUntil([&] { return !IsWindow(window); });
}

// The process that started process, or 0.
DWORD ParentOf(DWORD process) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && parent == 0;
         more = Process32NextW(snapshot, &entry)) {
        parent = entry.th32ProcessID == process ? entry.th32ParentProcessID : 0;
    }
    CloseHandle(snapshot);
    return parent;
}

const std::wstring kProduct = L"青禾·文件编码转换器";

int Install(const std::wstring& folder) {
    const std::wstring title = kProduct + L" 安装";
    HWND setup = WaitFor([&] { return DialogOnScreen(title, L"欢迎安装" + kProduct); });
    if (setup == nullptr) {
        return Fail("no welcome page");
    }
    Show("welcome", setup);
    Press(setup, IDOK);

    HWND folderBox = WaitFor([&]() -> HWND {
        for (HWND child : Descendants(setup)) {
            if (IsWindowVisible(child) && ClassOf(child) == L"Edit") {
                return child;
            }
        }
        return nullptr;
    });
    if (folderBox == nullptr) {
        return Fail("no folder page");
    }
    SendMessageW(folderBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
    // The focus on the install button, as after a press of Tab: no caret in the picture.
    SendMessageW(setup, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(setup, IDOK)), TRUE);
    Show("folder", setup);
    Press(setup, IDOK);

    if (WaitFor([&] { return ControlSaying(setup, L"运行青禾"); }) == nullptr) {
        return Fail("no finish page");
    }
    Show("finish", setup);
    DWORD installer = 0;
    GetWindowThreadProcessId(setup, &installer);
    Press(setup, IDOK);
    if (!Gone(setup)) {
        return Fail("the installer did not end on 完成");
    }

    // The window the finish page started, closed again.
    HWND window = WaitFor([] {
        HWND found = FindWindowW(L"QingheMainWindow", nullptr); // ui/win32's window class
        return found != nullptr && IsWindowVisible(found) ? found : nullptr;
    });
    if (window == nullptr) {
        return Fail("the finish page did not start qinghe.exe");
    }
    DWORD program = 0;
    GetWindowThreadProcessId(window, &program);
    std::printf("started\t%s\t%s\n", Utf8(TextOf(window)).c_str(),
                ParentOf(program) == installer ? "by the installer" : "not by the installer");
    PostMessageW(window, WM_CLOSE, 0, 0);
    return Gone(window) ? 0 : Fail("qinghe.exe did not close");
}

int Uninstall(bool removeSettings) {
    const std::wstring title = kProduct + L" 卸载";
    HWND setup = WaitFor([&] { return DialogOnScreen(title, L"卸载(&U)"); });
    if (setup == nullptr) {
        return Fail("no uninstall confirmation page");
    }
    Show("confirm", setup);
    Press(setup, IDOK);

    HWND question = WaitFor([] { return DialogOnScreen(L"", L"是否同时删除您的设置"); });
    if (question == nullptr) {
        return Fail("no question about the settings");
    }
    Show("question", question);
    Press(question, removeSettings ? IDYES : IDNO);

    // Done when its close button can be pressed.
    if (!WaitUntil([&] {
            HWND close = GetDlgItem(setup, IDOK);
            return IsWindowEnabled(close) && TextOf(close) == L"关闭(&L)";
        })) {
        return Fail("the uninstaller did not finish");
    }
    Show("uninstalled", setup);
    Press(setup, IDOK);
    return Gone(setup) ? 0 : Fail("the uninstaller did not end on 关闭");
}

std::vector<char> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module, name, type);
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return {data, data + SizeofResource(module, found)};
}

// Every picture of the icon file is an icon of the program, and the program has no others.
int Resources(const wchar_t* program, const wchar_t* iconFile) {
    std::ifstream in(iconFile, std::ios::binary);
    const std::vector<char> icon{std::istreambuf_iterator<char>(in), {}};
    if (icon.size() < 6) {
        return Fail("the icon file cannot be read");
    }
    auto number = [&](std::size_t at, int bytes) {
        unsigned value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(icon.at(at + i));
        }
        return value;
    };
    std::vector<std::vector<char>> pictures;
    for (unsigned i = 0; i < number(4, 2); ++i) {
        const std::size_t entry = 6 + 16 * i;
        const auto begin = icon.begin() + number(entry + 12, 4);
        pictures.emplace_back(begin, begin + number(entry + 8, 4));
    }

    HMODULE module = LoadLibraryExW(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        return Fail("the program cannot be read");
    }
    std::vector<std::vector<char>> icons;
    EnumResourceNamesW(
        module, RT_ICON,
        [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR data) -> BOOL {
            reinterpret_cast<std::vector<std::vector<char>>*>(data)->push_back(
                ResourceBytes(m, type, name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&icons));
    int result = 0;
    for (const std::vector<char>& picture : pictures) {
        if (std::find(icons.begin(), icons.end(), picture) == icons.end()) {
            result = Fail("a picture of the icon file is not among the program's icons");
        }
    }
    if (icons.size() != pictures.size()) {
        result = Fail("the program has icons of its own besides those of the icon file");
    }
    std::printf("icons\t%zu\n", icons.size());

    // The version information, in the language it is written in.
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(program, &ignored));
    GetFileVersionInfoW(program, 0, static_cast<DWORD>(info.size()), info.data());
    WORD* translation = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &size) ||
        size < 4) {
        return Fail("the program has no version information");
    }
    for (const wchar_t* key :
         {L"ProductName", L"ProductVersion", L"CompanyName", L"FileDescription"}) {
        wchar_t path[64];
        std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1],
                      key);
        wchar_t* value = nullptr;
        std::printf("%s=%s\n", Utf8(key).c_str(),
                    VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &size)
                        ? Utf8(value).c_str()
                        : "");
    }
    return result;
}

int Registry(const wchar_t* key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &opened) !=
        ERROR_SUCCESS) {
        return Fail("no such key");
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameSize = 256;
        DWORD type = 0;
        BYTE data[4096];
        DWORD dataSize = sizeof data - sizeof(wchar_t);
        if (RegEnumValueW(opened, i, name, &nameSize, nullptr, &type, data, &dataSize) !=
            ERROR_SUCCESS) {
            break;
        }
        data[dataSize] = data[dataSize + 1] = 0;
        std::printf("%s=", Utf8(name).c_str());
        if (type == REG_DWORD) {
            std::printf("%lu\n", *reinterpret_cast<DWORD*>(data));
        } else {
            std::printf("%s\n", Utf8(reinterpret_cast<wchar_t*>(data)).c_str());
        }
    }
    RegCloseKey(opened);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY); // lines end in LF, as the scripts read them
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    pauseAtPages = !args.empty() && args.back() == L"--pause";
    if (args.size() >= 3 && args[0] == L"--resources") {
        return Resources(argv[2], argv[3]);
    }
    if (args.size() >= 2 && args[0] == L"--registry") {
        return Registry(argv[2]);
    }
    if (args.size() >= 2 && args[0] == L"--install") {
        return Install(args[1]);
    }
    if (args.size() >= 2 && args[0] == L"--uninstall") {
        return Uninstall(args[1] == L"yes");
    }
    std::printf("usage: qinghe-installer-probe --resources setup.exe qinghe.ico | --registry KEY |"
                " --install FOLDER [--pause] | --uninstall yes|no [--pause]\n");
    return 2;
}
