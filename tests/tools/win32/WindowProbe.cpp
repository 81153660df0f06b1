// Checks the program's window from another program on the same desktop, as the system shows it
// to anyone: the window's title, size and place, every control of the table with its class,
// style, caption (shown whole), place and state, the banner's picture and where it answers, the
// script switch enabling its row, a row of radio buttons switching on a click, a press of the help
// link reaching the window's logic and which boxes show the warning icon. Closes the window at the
// end. With --dpi, the window must be laid out for that many dots an inch (exit status 77 when it
// does not fit the screen then); else for the one the system gives it. With --run-files or
// --run-folder it drives a run instead (see test-window-run.sh).
//   qinghe-window-probe [--dpi N | --run-files | --run-folder]     with qinghe.exe running
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "batch/BatchRun.h"
#include "platform/WideText.h"
#include "ui/logic/ControlTable.h"
#include "ui/logic/WindowControls.h"
#include "ui/win32/Resources.h"
#include "ui/win32/Win32Window.h"

namespace {

using namespace qinghe::ui;
using qinghe::platform::Utf8FromWide;
using qinghe::platform::WideText;

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Asked of the control itself: GetWindowTextW gives another program's edit box as empty.
std::wstring TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

// The caption as the control shows it: line breaks as CR LF.
std::wstring Shown(const char* caption) {
    std::wstring shown;
    for (wchar_t c : WideText(caption)) {
        if (c == L'\n') {
            shown += L'\r';
        }
        shown += c;
    }
    return shown;
}

// Waits for what() to be true, a tenth of a second at a time, for at most a minute (a first
// start of Wine takes some seconds).
template <class What> bool WaitFor(What what) {
    for (int i = 0; i < 600; ++i) {
        if (what()) {
            return true;
        }
        Sleep(100);
    }
    return false;
}

UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    auto getDpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    const UINT dpi = getDpi != nullptr ? getDpi(window) : 0;
    return dpi != 0 ? dpi : 96;
}

struct Expected {
    const wchar_t* windowClass;
    DWORD typeMask;
    DWORD type;
};

Expected ExpectedOf(ControlKind kind) {
    switch (kind) {
    case ControlKind::PictureBox:
        return {kPictureClass, 0, 0};
    case ControlKind::Link:
        return {kLinkClass, 0, 0};
    case ControlKind::Rule:
        return {L"Static", SS_TYPEMASK, SS_ETCHEDHORZ};
    case ControlKind::Group:
        return {L"Button", BS_TYPEMASK, BS_GROUPBOX};
    case ControlKind::Panel:
        return {kPanelClass, 0, 0};
    case ControlKind::Label:
        return {L"Static", SS_TYPEMASK, SS_LEFT};
    case ControlKind::Radio:
        return {L"Button", BS_TYPEMASK, BS_RADIOBUTTON};
    case ControlKind::CheckBox:
        return {L"Button", BS_TYPEMASK, BS_AUTOCHECKBOX};
    case ControlKind::Progress:
        return {L"msctls_progress32", 0, 0};
    case ControlKind::Button:
        return {L"Button", BS_TYPEMASK & ~1u, BS_PUSHBUTTON}; // or default
    case ControlKind::Edit:
        return {L"Edit", 0, 0};
    case ControlKind::Choice:
        return {L"ComboBox", 0x3, CBS_DROPDOWNLIST};
    }
    return {L"", 0, 0};
}

std::string Name(const ControlItem& item) {
    return item.name;
}

// What keeps a caption from showing whole in its control, drawn in its font: more lines than the
// control is high, or a line wider than the control beside the mark a check box or radio button
// draws at its left (13 pixels at 96 dots an inch, then half a digit). Empty when it shows whole.
// The font is made as the window makes it from the table, since another program's font cannot be
// read.
std::string CaptionOverflow(HWND control, const ControlItem& item, UINT dpi) {
    const int pixels = MulDiv(item.pixels, static_cast<int>(dpi), 96);
    HFONT measured =
        CreateFontW(-pixels, 0, 0, 0, item.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                    DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, item.face == Face::Hei ? L"黑体" : L"宋体");
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, measured);
    INT digit = 0;
    GetCharWidth32W(dc, L'0', L'0', &digit);
    const std::wstring text = TextOf(control);
    RECT extent{};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, DT_CALCRECT | DT_NOPREFIX);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    DeleteObject(measured);
    RECT client;
    GetClientRect(control, &client);
    const int mark =
        item.kind == ControlKind::Label ? 0 : MulDiv(13, static_cast<int>(dpi), 96) + digit / 2;
    if (extent.bottom <= client.bottom && extent.right <= client.right - mark) {
        return {};
    }
    return std::to_string(extent.right) + " x " + std::to_string(extent.bottom) + " in " +
           std::to_string(client.right - mark) + " x " + std::to_string(client.bottom) + " at " +
           std::to_string(pixels) + " pixels";
}

// Whether a message box or task dialog shows an icon: a static control of its own showing one.
bool ShowsIcon(HWND box) {
    bool shown = false;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
            if (_wcsicmp(ClassOf(child).c_str(), L"Static") == 0 &&
                (style & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child) &&
                SendMessageW(child, STM_GETICON, 0, 0) != 0) {
                *reinterpret_cast<bool*>(data) = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

// The folder of process's program file.
std::wstring ProgramFolder(DWORD process) {
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (handle == nullptr || !QueryFullProcessImageNameW(handle, 0, path.data(), &size)) {
        size = 0;
    }
    if (handle != nullptr) {
        CloseHandle(handle);
    }
    path.resize(size);
    const std::size_t end = path.find_last_of(L'\\');
    return end == std::wstring::npos ? std::wstring() : path.substr(0, end);
}

// The banner as the screen shows it: with a picture drawn for this DPI, that picture pixel for
// pixel over the window's face colour, centred in its box (the picture as qinghe.exe holds it).
// A picture box answers only where its picture is.
void CheckBanner(HWND banner, DWORD process, UINT dpi) {
    RECT client;
    GetClientRect(banner, &client);
    POINT middle{client.right / 2, client.bottom / 2};
    POINT corner{1, 1};
    ClientToScreen(banner, &middle);
    ClientToScreen(banner, &corner);
    Check(SendMessageW(banner, WM_NCHITTEST, 0, MAKELPARAM(middle.x, middle.y)) == HTCLIENT,
          "the banner answers over its picture");
    Check(SendMessageW(banner, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)) == HTTRANSPARENT,
          "the banner leaves the blank around its picture to the window");

    const int id = dpi == 96    ? QINGHE_PICTURE_BANNER
                   : dpi == 144 ? QINGHE_PICTURE_BANNER_150
                   : dpi == 192 ? QINGHE_PICTURE_BANNER_200
                                : 0;
    if (id == 0) {
        return; // made smaller from a larger one: no picture to compare with
    }
    const std::wstring program = ProgramFolder(process) + L"\\qinghe.exe";
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC found = module != nullptr
                      ? FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2))
                      : nullptr;
    const auto* header =
        found != nullptr
            ? static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)))
            : nullptr;
    Check(header != nullptr && header->biBitCount == 32 && header->biHeight > 0,
          "qinghe.exe holds the banner for " + std::to_string(dpi) + " dots an inch");
    if (header == nullptr || header->biBitCount != 32 || header->biHeight <= 0) {
        return;
    }
    const int width = header->biWidth;
    const int height = header->biHeight;
    const auto* picture = reinterpret_cast<const BYTE*>(header) + header->biSize; // bottom-up
    POINT origin{(client.right - width) / 2, (client.bottom - height) / 2};
    ClientToScreen(banner, &origin);

    // What the screen shows there, top-down.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP shot = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, shot);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int faceColour[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
    int differing = 0;
    // The window may take a moment to reach the screen.
    for (int attempt = 0; attempt < 20 && (attempt == 0 || differing != 0); ++attempt) {
        Sleep(attempt == 0 ? 0 : 100);
        BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        differing = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const BYTE* drawn = static_cast<const BYTE*>(bits) + (y * width + x) * 4;
                const BYTE* wanted = picture + ((height - 1 - y) * width + x) * 4;
                bool same = true;
                for (int c = 0; c < 3; ++c) {
                    const int blended =
                        (wanted[c] * wanted[3] + faceColour[c] * (255 - wanted[3]) + 127) / 255;
                    same = same && std::abs(drawn[c] - blended) <= 2;
                }
                differing += same ? 0 : 1;
            }
        }
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    DeleteObject(shot);
    FreeLibrary(module);
    Check(differing == 0, "the banner shows its " + std::to_string(width) + " x " +
                              std::to_string(height) + " picture pixel for pixel, not " +
                              std::to_string(differing) + " pixels otherwise");
}

// The top-level window of process with the class and title given (any title when empty).
HWND FindOwnWindow(DWORD process, const wchar_t* windowClass, const std::wstring& title) {
    struct Search {
        DWORD process;
        const wchar_t* windowClass;
        const std::wstring* title;
        HWND found;
    } search{process, windowClass, &title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s.process && IsWindowVisible(window) && ClassOf(window) == s.windowClass &&
                (s.title->empty() || TextOf(window) == *s.title)) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<std::wstring> ChildTexts(HWND window) {
    std::vector<std::wstring> texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(TextOf(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The control of the table named name, found in the window top.
HWND ControlOf(HWND top, const char* name) {
    const std::span<const ControlItem> items = MainWindowControls();
    std::map<std::string, HWND> handles;
    for (std::size_t i = 0; i < items.size(); ++i) {
        HWND parent = items[i].container != nullptr ? handles[items[i].container] : top;
        handles[items[i].name] = GetDlgItem(parent, kFirstControlId + static_cast<int>(i));
        if (std::string(items[i].name) == name) {
            return handles[items[i].name];
        }
    }
    return nullptr;
}

// The program's main window once it shows; nullptr (and said so) when it does not.
HWND MainWindowOnScreen() {
    HWND top = nullptr;
    if (!WaitFor([&] {
            top = FindWindowW(kMainWindowClass, nullptr);
            return top != nullptr && IsWindowVisible(top);
        })) {
        std::printf("FAILED: no visible window of class QingheMainWindow\n");
        return nullptr;
    }
    return top;
}

// The files 01.txt to 20.txt typed into the file dialog, which opened in their folder.
void ChooseFiles(HWND dialog) {
    constexpr int kFileNameBox = 0x47C; // the dialog's file name combo box
    std::wstring names;
    for (int i = 1; i <= 20; ++i) {
        names += (i < 10 ? L"\"0" : L"\"") + std::to_wstring(i) + L".txt\" ";
    }
    Check(SetDlgItemTextW(dialog, kFileNameBox, names.c_str()) != FALSE,
          "the names go into the file dialog");
}

// The folder "源文件" chosen in the folder browser, below the drive it opened on: typed, as a
// user picks an item of a tree by its first letter.
void ChooseFolder(HWND dialog) {
    HWND tree = FindWindowExW(dialog, nullptr, L"SysTreeView32", nullptr);
    Check(tree != nullptr, "the folder browser shows its folders");
    SetForegroundWindow(dialog);
    PostMessageW(tree, WM_CHAR, L'源', 0);
    Sleep(500); // the tree selects the item and the dialog takes it as the answer
}

// With the program running: the button given (the file or the folder button), the 20 files
// chosen in its dialog (01.txt, the first, large), a second press on the button once it shows the
// run's progress, then the summary, whose text goes to standard output, answered, and the window
// closed.
int RunAndStop(bool folderButton) {
    HWND top = MainWindowOnScreen();
    if (top == nullptr) {
        return 1;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(top, &process);
    HWND button = ControlOf(top, folderButton ? kFolderButton : kFileButton);
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND dialog = nullptr;
    Check(WaitFor([&] { return (dialog = FindOwnWindow(process, L"#32770", L"")) != nullptr; }),
          "the button opens its dialog");
    if (dialog == nullptr) {
        return 1;
    }
    if (folderButton) {
        ChooseFolder(dialog);
    } else {
        ChooseFiles(dialog);
    }
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    // Pressed again during the run, the button stops it after the file in progress. The first
    // file is large, so that the run is long enough to be stopped.
    const std::wstring progress = L" 处理中(20:";
    bool running = false;
    for (int i = 0; i < 12000 && !running; ++i) {
        running = TextOf(button).starts_with(progress);
        Sleep(running ? 0 : 5);
    }
    Check(running, "the button shows the run's progress");
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND box = nullptr;
    const std::wstring summaryTitle = L"青禾处理完成啦";
    Check(
        WaitFor([&] { return (box = FindOwnWindow(process, L"#32770", summaryTitle)) != nullptr; }),
        "the run ends with its summary");
    if (box != nullptr) {
        for (const std::wstring& text : ChildTexts(box)) {
            std::printf("%s\n", Utf8FromWide(text).c_str());
        }
        // Stopped, the run failed nothing: no warning.
        Check(!ShowsIcon(box), "the summary shows no icon");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    Check(WaitFor([&] {
              return TextOf(button) == WideText(folderButton ? kFolderButtonIdle : kFileButtonIdle);
          }),
          "the button shows its caption again");
    PostMessageW(top, WM_CLOSE, 0, 0);
    Check(WaitFor([&] { return !IsWindow(top); }), "the window closes when asked");
    std::printf("probe: %d checks passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

// dpi: the dots an inch the window must be laid out for; 0 for the system's.
int CheckTable(UINT dpi) {
    HWND top = MainWindowOnScreen();
    if (top == nullptr) {
        return 1;
    }
    // Wine tells another program's window the dots an inch its desktop started with, not those
    // set since.
    dpi = dpi != 0 ? dpi : DpiOf(top);
    auto scaled = [dpi](int pixels) { return MulDiv(pixels, static_cast<int>(dpi), 96); };
    // Wine makes a window that does not fit the screen smaller.
    if (GetSystemMetrics(SM_CXSCREEN) < scaled(kWindowOuterWidth) ||
        GetSystemMetrics(SM_CYSCREEN) < scaled(kWindowOuterHeight)) {
        std::printf("skipped: the window at %u dots an inch does not fit the screen\n", dpi);
        PostMessageW(top, WM_CLOSE, 0, 0);
        WaitFor([&] { return !IsWindow(top); });
        return 77;
    }

    // The window: its title, fixed outer size with a minimise button only, centred.
    Check(TextOf(top) == WideText(kWindowTitle), "the window's title");
    RECT outer;
    GetWindowRect(top, &outer);
    Check(outer.right - outer.left == scaled(kWindowOuterWidth) &&
              outer.bottom - outer.top == scaled(kWindowOuterHeight),
          "the outer size " + std::to_string(outer.right - outer.left) + " x " +
              std::to_string(outer.bottom - outer.top));
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(top, GWL_STYLE));
    Check((style & WS_MINIMIZEBOX) && (style & WS_SYSMENU) && !(style & WS_MAXIMIZEBOX) &&
              !(style & WS_THICKFRAME),
          "a fixed frame with a minimise button only");
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(top, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    Check(std::abs(outer.left - work.left - (work.right - outer.right)) <= 1 &&
              std::abs(outer.top - work.top - (work.bottom - outer.bottom)) <= 1,
          "the window centred on its work area");

    // Every control, found by its identifier in its container.
    const std::span<const ControlItem> items = MainWindowControls();
    std::map<std::string, HWND> handles;
    std::map<std::string, const ControlItem*> byName;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ControlItem& item = items[i];
        byName[item.name] = &item;
        HWND parent = item.container != nullptr ? handles[item.container] : top;
        HWND control =
            parent != nullptr ? GetDlgItem(parent, kFirstControlId + static_cast<int>(i)) : nullptr;
        Check(control != nullptr, Name(item) + " exists in its container");
        if (control == nullptr) {
            continue;
        }
        handles[item.name] = control;
        const Expected expected = ExpectedOf(item.kind);
        Check(_wcsicmp(ClassOf(control).c_str(), expected.windowClass) == 0,
              Name(item) + " is of class " + Utf8FromWide(expected.windowClass) + ", not " +
                  Utf8FromWide(ClassOf(control)));
        const auto controlStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
        Check((controlStyle & expected.typeMask) == expected.type, Name(item) + "'s style");
        Check(IsWindowVisible(control) != FALSE, Name(item) + " is visible");
        // A drop-down list shows its first item, the mark the system's default.
        const std::string caption = item.name == std::string_view(kMarkChoice)
                                        ? EntryText(kMarkEntries, qinghe::batch::kSystemMark)
                                    : item.kind == ControlKind::Choice ? ChoiceItems(item).front()
                                                                       : item.caption;
        if (item.kind != ControlKind::PictureBox && item.kind != ControlKind::Panel) {
            Check(TextOf(control) == Shown(caption.c_str()),
                  Name(item) + " says \"" + caption + "\", not \"" + Utf8FromWide(TextOf(control)) +
                      "\"");
        }
        RECT place;
        GetWindowRect(control, &place);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&place), 2);
        Check(place.left == scaled(item.left) && place.top == scaled(item.top) &&
                  place.right - place.left == scaled(item.width) &&
                  place.bottom - place.top == scaled(item.height),
              Name(item) + " at " + std::to_string(place.left) + "," + std::to_string(place.top) +
                  " " + std::to_string(place.right - place.left) + " x " +
                  std::to_string(place.bottom - place.top));
        if (item.kind == ControlKind::Radio || item.kind == ControlKind::CheckBox ||
            item.kind == ControlKind::Label) {
            const std::string overflow = CaptionOverflow(control, item, dpi);
            Check(overflow.empty(), Name(item) + "'s caption shows whole, not " + overflow);
        }
        if (item.kind == ControlKind::Radio || item.kind == ControlKind::CheckBox) {
            const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
            Check(checked == item.checked,
                  Name(item) + " starts " + (item.checked ? "checked" : "unchecked"));
        }
    }
    if (failed != 0) {
        PostMessageW(top, WM_CLOSE, 0, 0);
        std::printf("probe: %d checks passed, %d failed\n", passed, failed);
        return 1;
    }
    DWORD process = 0;
    GetWindowThreadProcessId(top, &process);
    CheckBanner(handles["图片框官网"], process, dpi);

    auto checkedOf = [&](const std::string& name) {
        return SendMessageW(handles[name], BM_GETCHECK, 0, 0) == BST_CHECKED;
    };
    // The script switch enables the script row; a check box turns over on each click.
    for (const bool expected : {true, false, true}) {
        SendMessageW(handles[kScriptSwitch], BM_CLICK, 0, 0);
        Check(checkedOf(kScriptSwitch) == expected,
              std::string("a click turns ") + kScriptSwitch + (expected ? " on" : " off"));
        Check((IsWindowEnabled(handles[kScriptRadios[0].name]) != FALSE) == expected,
              std::string("the script row is ") + (expected ? "enabled" : "disabled"));
    }
    // A click switches the clicked button's row alone, whichever row and button.
    for (const char* pressed : {kInputRadios[1].name, kOutputRadios[4].name, kScriptRadios[5].name,
                                kInputRadios[0].name, kScriptRadios[0].name}) {
        std::map<std::string, bool> before;
        for (const ControlItem& item : items) {
            if (item.kind == ControlKind::Radio) {
                before[item.name] = checkedOf(item.name);
            }
        }
        SendMessageW(handles[pressed], BM_CLICK, 0, 0);
        const char* row = byName[pressed]->container;
        for (const auto& [name, was] : before) {
            const bool sameRow = std::string(byName[name]->container) == row;
            const bool expected = sameRow ? name == pressed : was;
            Check(checkedOf(name) == expected, std::string("after a click on ") + pressed + ", " +
                                                   name + " is " +
                                                   (expected ? "checked" : "unchecked"));
        }
    }
    // A press on the help link reaches the logic, which answers with the help text.
    const HWND helpLink = handles["超级链接框操作"];
    RECT helpPlace;
    GetClientRect(helpLink, &helpPlace);
    PostMessageW(helpLink, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(helpPlace.right / 2, helpPlace.bottom / 2));
    HWND box = nullptr;
    const std::wstring boxTitle = WideText(kDefaultPromptTitle);
    Check(WaitFor([&] { return (box = FindOwnWindow(process, L"#32770", boxTitle)) != nullptr; }),
          "a press on the help link shows a message box");
    if (box != nullptr) {
        bool help = false;
        for (const std::wstring& text : ChildTexts(box)) {
            help = help || text.find(WideText("【编码释疑】")) != std::wstring::npos;
        }
        Check(help, "the message box shows the help");
        Check(!ShowsIcon(box), "the help shows no icon");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        Check(WaitFor([&] { return !IsWindow(box); }), "the message box closes on OK");
    }

    // A box that says something could not be done shows the warning icon: here the settings,
    // which cannot be saved where a folder has taken their file's name beside the program.
    const std::wstring settings = ProgramFolder(process) + L"\\" + WideText("程序配置.ini");
    Check(CreateDirectoryW(settings.c_str(), nullptr) != FALSE,
          "a folder takes the settings file's name");
    PostMessageW(handles["超级链接框保存"], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    box = nullptr;
    Check(WaitFor([&] { return (box = FindOwnWindow(process, L"#32770", boxTitle)) != nullptr; }),
          "saving the settings shows a message box");
    if (box != nullptr) {
        bool unsaved = false;
        for (const std::wstring& text : ChildTexts(box)) {
            unsaved = unsaved || text.starts_with(WideText("配置未能保存"));
        }
        Check(unsaved, "the message box says the settings were not saved");
        Check(ShowsIcon(box), "the message box shows the warning icon");
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        Check(WaitFor([&] { return !IsWindow(box); }), "the message box closes on OK");
    }
    RemoveDirectoryW(settings.c_str());

    // The window closes when asked, its logic agreeing.
    PostMessageW(top, WM_CLOSE, 0, 0);
    Check(WaitFor([&] { return !IsWindow(top); }), "the window closes when asked");
    std::printf("probe: %d checks passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    Win32Window::EnableDpiAwareness();
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    const UINT dpi = mode == L"--dpi" && argc > 2 ? static_cast<UINT>(_wtoi(argv[2])) : 0;
    return mode == L"--run-files"    ? RunAndStop(false)
           : mode == L"--run-folder" ? RunAndStop(true)
                                     : CheckTable(dpi);
}
