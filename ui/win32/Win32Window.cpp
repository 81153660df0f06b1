#include "ui/win32/Win32Window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "platform/WideText.h"
#include "ui/win32/Resources.h"

namespace qinghe::ui {
namespace {

using platform::Utf8FromWide;
using platform::WideText;

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
// Sent to the main window for each task posted.
constexpr UINT kTaskPosted = WM_APP + 1;

// A function of a newer system than the oldest we start on, looked up when it is called.
template <class Function> Function SystemFunction(const wchar_t* module, const char* name) {
    HMODULE handle = GetModuleHandleW(module);
    if (handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
}

UINT DpiOf(HWND window) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    if (auto getDpi = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow")) {
        if (const UINT dpi = getDpi(window); dpi != 0) {
            return dpi;
        }
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// Captions are shown with CR LF line breaks, which every control breaks at; the program reads
// and writes LF. An edit box's content is taken as it is.
std::wstring ShownText(const std::string& text, ControlKind kind) {
    std::wstring wide = WideText(text);
    if (kind == ControlKind::Edit) {
        return wide;
    }
    std::wstring shown;
    shown.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\n' && (i == 0 || wide[i - 1] != L'\r')) {
            shown += L'\r';
        }
        shown += wide[i];
    }
    return shown;
}

std::string ReadText(const std::wstring& shown, ControlKind kind) {
    std::wstring text;
    text.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (kind != ControlKind::Edit && shown[i] == L'\r' && i + 1 < shown.size() &&
            shown[i + 1] == L'\n') {
            continue;
        }
        text += shown[i];
    }
    return Utf8FromWide(text);
}

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A folder for the shell's dialogs, with Windows' own separator.
std::wstring DialogFolder(const std::string& folder) {
    std::wstring wide = WideText(folder);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return wide;
}

bool Overlap(const ControlItem& a, const ControlItem& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

int CALLBACK SelectInitialFolder(HWND dialog, UINT message, LPARAM, LPARAM folder) {
    if (message != BFFM_INITIALIZED || folder == 0) {
        return 0;
    }
    // By its item list where the shell can make one: a path alone selects only the drive in
    // some shells.
    if (PIDLIST_ABSOLUTE item = ILCreateFromPathW(reinterpret_cast<const wchar_t*>(folder))) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(item));
        ILFree(item);
    } else {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, folder);
    }
    return 0;
}

// A picture resource as a DIB section with its alpha premultiplied, as AlphaBlend takes it.
HBITMAP LoadPicture(HINSTANCE instance, int id) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(2)); // RT_BITMAP
    HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
    const auto* header =
        loaded != nullptr ? static_cast<const BITMAPINFOHEADER*>(LockResource(loaded)) : nullptr;
    if (header == nullptr || header->biBitCount != 32 || header->biCompression != BI_RGB ||
        header->biWidth <= 0 || header->biHeight == 0) {
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader = *header;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) {
        return nullptr;
    }
    const auto* source = reinterpret_cast<const BYTE*>(header) + header->biSize;
    auto* target = static_cast<BYTE*>(bits);
    const std::size_t pixels =
        static_cast<std::size_t>(header->biWidth) *
        static_cast<std::size_t>(header->biHeight < 0 ? -header->biHeight : header->biHeight);
    for (std::size_t i = 0; i < pixels * 4; i += 4) {
        const unsigned alpha = source[i + 3];
        for (int c = 0; c < 3; ++c) {
            target[i + c] = static_cast<BYTE>((source[i + c] * alpha + 127) / 255);
        }
        target[i + 3] = static_cast<BYTE>(alpha);
    }
    GdiFlush();
    return bitmap;
}

// The source pixels along one axis that make up each target pixel, and their weights, when from
// pixels are drawn as to: each target pixel covers from / to source pixels, those at its edges in
// part.
struct Share {
    int source;
    double weight;
};
std::vector<std::vector<Share>> Shares(int from, int to) {
    std::vector<std::vector<Share>> shares(static_cast<std::size_t>(to));
    const double span = static_cast<double>(from) / to;
    for (int target = 0; target < to; ++target) {
        const double start = target * span;
        const double end = start + span;
        for (int source = static_cast<int>(start); source < from && source < end; ++source) {
            const double covered = std::min(end, source + 1.0) - std::max(start, 1.0 * source);
            if (covered > 0) {
                shares[static_cast<std::size_t>(target)].push_back({source, covered / span});
            }
        }
    }
    return shares;
}

// A picture (a 32-bit DIB section, alpha premultiplied) at width x height pixels, each the
// average of the picture's pixels it covers: the same picture where the sizes are equal, and
// still sharp where a larger one is drawn smaller.
HBITMAP Resampled(HBITMAP picture, int width, int height) {
    DIBSECTION source{};
    if (GetObjectW(picture, sizeof(source), &source) != sizeof(source) || width <= 0 ||
        height <= 0) {
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP resampled = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (resampled == nullptr) {
        return nullptr;
    }
    // Both bottom-up, four bytes a pixel without padding.
    const int sourceWidth = source.dsBm.bmWidth;
    const auto* from = static_cast<const BYTE*>(source.dsBm.bmBits);
    auto* to = static_cast<BYTE*>(bits);
    const auto across = Shares(sourceWidth, width);
    const auto down = Shares(source.dsBm.bmHeight, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[4] = {};
            for (const Share& row : down[static_cast<std::size_t>(y)]) {
                for (const Share& column : across[static_cast<std::size_t>(x)]) {
                    const BYTE* pixel =
                        from +
                        (static_cast<std::size_t>(row.source) * sourceWidth + column.source) * 4;
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += pixel[c] * row.weight * column.weight;
                    }
                }
            }
            BYTE* pixel = to + (static_cast<std::size_t>(y) * width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                pixel[c] = static_cast<BYTE>(std::lround(std::min(sum[c], 255.0)));
            }
        }
    }
    GdiFlush();
    return resampled;
}

} // namespace

void Win32Window::EnableDpiAwareness() {
    using SetContextFn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    if (auto setContext =
            SystemFunction<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext")) {
        // Fails harmlessly when the manifest has set it already.
        setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        return;
    }
    using SetAwareFn = BOOL(WINAPI*)();
    if (auto setAware = SystemFunction<SetAwareFn>(L"user32.dll", "SetProcessDPIAware")) {
        setAware();
    }
}

Win32Window::Win32Window(HINSTANCE instance) : instance_(instance) {
    // The folder chooser's new style needs COM in this thread.
    comStarted_ =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    RegisterClasses(instance_);
    LoadPictures();

    // Placed and sized once its DPI is known.
    CreateWindowExW(WS_EX_ACCEPTFILES, kMainWindowClass, WideText(kWindowTitle).c_str(),
                    kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, kWindowOuterWidth,
                    kWindowOuterHeight, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        throw std::runtime_error("the main window could not be created");
    }
    postTo_ = window_;
    dpi_ = DpiOf(window_);
    CentreOnWorkArea();
    CreateControls();
    Layout();
}

Win32Window::~Win32Window() {
    if (worker_.joinable()) {
        worker_.join();
    }
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    for (const auto& [key, font] : fonts_) {
        DeleteObject(font);
    }
    for (const auto& [picture, scales] : pictures_) {
        for (HBITMAP bitmap : scales) {
            DeleteObject(bitmap);
        }
    }
    for (const auto& [picture, bitmap] : shown_) {
        DeleteObject(bitmap);
    }
    if (comStarted_) {
        CoUninitialize();
    }
}

void Win32Window::RegisterClasses(HINSTANCE instance) {
    WNDCLASSEXW main{};
    if (GetClassInfoExW(instance, kMainWindowClass, &main)) {
        return;
    }
    main.cbSize = sizeof(main);
    main.lpfnWndProc = MainProc;
    main.hInstance = instance;
    main.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(QINGHE_ICON), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    main.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(QINGHE_ICON),
                                                 IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                 GetSystemMetrics(SM_CYSMICON), 0));
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    main.lpszClassName = kMainWindowClass;
    RegisterClassExW(&main);

    WNDCLASSEXW child{};
    child.cbSize = sizeof(child);
    child.lpfnWndProc = ChildProc;
    child.hInstance = instance;
    child.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    child.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    child.lpszClassName = kPanelClass;
    RegisterClassExW(&child);
    // Pictures and links paint all of themselves, and show that they can be pressed.
    child.hCursor = LoadCursorW(nullptr, IDC_HAND);
    child.hbrBackground = nullptr;
    child.lpszClassName = kPictureClass;
    RegisterClassExW(&child);
    child.lpszClassName = kLinkClass;
    RegisterClassExW(&child);
}

void Win32Window::LoadPictures() {
    const std::pair<Picture, std::array<int, 3>> resources[] = {
        {Picture::Save, {QINGHE_PICTURE_SAVE, QINGHE_PICTURE_SAVE_150, QINGHE_PICTURE_SAVE_200}},
        {Picture::Help, {QINGHE_PICTURE_HELP, QINGHE_PICTURE_HELP_150, QINGHE_PICTURE_HELP_200}},
        {Picture::Update,
         {QINGHE_PICTURE_UPDATE, QINGHE_PICTURE_UPDATE_150, QINGHE_PICTURE_UPDATE_200}},
        {Picture::MoreSoftware,
         {QINGHE_PICTURE_MORE_SOFTWARE, QINGHE_PICTURE_MORE_SOFTWARE_150,
          QINGHE_PICTURE_MORE_SOFTWARE_200}},
        {Picture::Banner,
         {QINGHE_PICTURE_BANNER, QINGHE_PICTURE_BANNER_150, QINGHE_PICTURE_BANNER_200}},
    };
    for (const auto& [picture, ids] : resources) {
        std::vector<HBITMAP>& scales = pictures_[picture];
        for (const int id : ids) {
            if (HBITMAP bitmap = LoadPicture(instance_, id)) {
                scales.push_back(bitmap);
            }
        }
    }
}

void Win32Window::ScalePictures() {
    for (const auto& [picture, bitmap] : shown_) {
        DeleteObject(bitmap);
    }
    shown_.clear();
    for (const auto& [picture, scales] : pictures_) {
        if (scales.empty()) {
            continue;
        }
        // The first has the picture's size at 96 dots an inch.
        BITMAP base{};
        GetObjectW(scales.front(), sizeof(base), &base);
        const int width = Scaled(base.bmWidth);
        const int height = Scaled(base.bmHeight);
        // The smallest drawn at least that large, so that a picture is only ever made smaller.
        HBITMAP source = scales.back();
        for (HBITMAP scale : scales) {
            BITMAP size{};
            GetObjectW(scale, sizeof(size), &size);
            if (size.bmWidth >= width) {
                source = scale;
                break;
            }
        }
        if (HBITMAP shown = Resampled(source, width, height)) {
            shown_[picture] = shown;
        }
    }
}

namespace {

// The system's window class and styles a control of a kind is made with.
struct ControlClass {
    const wchar_t* windowClass = L"BUTTON";
    DWORD style = 0;
    DWORD extended = 0;
};

ControlClass ClassOf(const ControlItem& item) {
    switch (item.kind) {
    case ControlKind::PictureBox:
        return {kPictureClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::Link:
        return {kLinkClass};
    case ControlKind::Rule:
        return {L"STATIC", SS_ETCHEDHORZ};
    case ControlKind::Group:
        return {L"BUTTON", BS_GROUPBOX, WS_EX_CONTROLPARENT};
    case ControlKind::Panel:
        return {kPanelClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::Label:
        return {L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX};
    // The runtime switches a row of radio buttons itself, so that the program may still set each
    // one alone.
    case ControlKind::Radio:
        return {L"BUTTON", BS_RADIOBUTTON | WS_TABSTOP};
    case ControlKind::CheckBox:
        return {L"BUTTON", BS_AUTOCHECKBOX | BS_MULTILINE | BS_VCENTER | WS_TABSTOP};
    case ControlKind::Progress:
        return {PROGRESS_CLASSW};
    case ControlKind::Button:
        return {L"BUTTON", static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP |
                                              (item.captionLeft ? BS_LEFT | BS_VCENTER : 0))};
    case ControlKind::Edit:
        return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::Choice:
        return {L"COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
    }
    return {};
}

// A control's initial state, once made.
void SetUp(HWND handle, const ControlItem& item, SUBCLASSPROC forward) {
    switch (item.kind) {
    case ControlKind::Group:
        // A group box drops its children's notifications; they go on to the window.
        SetWindowSubclass(handle, forward, 1, 0);
        break;
    case ControlKind::Radio:
    case ControlKind::CheckBox:
        SendMessageW(handle, BM_SETCHECK, item.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case ControlKind::Progress:
        SendMessageW(handle, PBM_SETRANGE32, 0, 100);
        break;
    case ControlKind::Choice:
        for (const std::string& entry : ChoiceItems(item)) {
            SendMessageW(handle, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(WideText(entry).c_str()));
        }
        SendMessageW(handle, CB_SETCURSEL, 0, 0);
        break;
    default:
        break;
    }
}

bool SameContainer(const ControlItem& a, const ControlItem& b) {
    return (a.container == nullptr && b.container == nullptr) ||
           (a.container != nullptr && b.container != nullptr &&
            std::strcmp(a.container, b.container) == 0);
}

} // namespace

void Win32Window::CreateControls() {
    const std::span<const ControlItem> items = MainWindowControls();
    controls_.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ControlItem& item = items[i];
        HWND parent =
            item.container != nullptr ? controls_[byName_.at(item.container)].handle : window_;
        const ControlClass made = ClassOf(item);
        HWND handle = CreateWindowExW(
            made.extended, made.windowClass, ShownText(item.caption, item.kind).c_str(),
            WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | made.style, 0, 0, 0, 0, parent,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + i)), instance_, this);
        controls_.push_back({&item, handle});
        byName_.emplace(item.name, i);
        if (handle == nullptr) {
            continue;
        }
        SetUp(handle, item, ForwardProc);
        // A later control lies above the earlier ones it overlaps (the filter box on its
        // button); children are made below their older siblings otherwise.
        for (std::size_t j = 0; j < i; ++j) {
            if (SameContainer(item, items[j]) && Overlap(item, items[j])) {
                SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                break;
            }
        }
    }
}

int Win32Window::Scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), 96);
}

HFONT Win32Window::FontFor(Face face, int pixels, bool bold, bool underline) {
    const FontKey key{face, pixels, bold, underline};
    if (auto found = fonts_.find(key); found != fonts_.end()) {
        return found->second;
    }
    // A negative height asks for the characters' height without the leading: the pixels the
    // control table gives.
    HFONT font = CreateFontW(-Scaled(pixels), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                             underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                             face == Face::Hei ? L"黑体" : L"宋体");
    fonts_[key] = font;
    return font;
}

void Win32Window::Layout() {
    // The fonts of the old DPI go once no control uses them.
    std::map<FontKey, HFONT> old;
    old.swap(fonts_);
    fittedShapes_.clear(); // every control takes its own font again
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(Face::Song, 14, false)),
                 FALSE);
    for (const Control& control : controls_) {
        if (control.handle == nullptr) {
            continue;
        }
        const ControlItem& item = *control.item;
        // A drop-down list's window holds its list too; the part shown closed is set apart.
        const int height =
            item.kind == ControlKind::Choice
                ? Scaled(item.height) * static_cast<int>(ChoiceItems(item).size() + 1)
                : Scaled(item.height);
        SetWindowPos(control.handle, nullptr, Scaled(item.left), Scaled(item.top),
                     Scaled(item.width), height, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control.handle, WM_SETFONT,
                     reinterpret_cast<WPARAM>(FontFor(item.face, item.pixels, item.bold)), FALSE);
        if (item.kind == ControlKind::Choice) {
            // The closed field's height, without its 3-pixel frame above and below.
            SendMessageW(control.handle, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1),
                         Scaled(item.height) - 6);
        }
    }
    for (const auto& [key, font] : old) {
        DeleteObject(font);
    }
    ScalePictures();
    RedrawWindow(window_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void Win32Window::CentreOnWorkArea() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    const int width = Scaled(kWindowOuterWidth);
    const int height = Scaled(kWindowOuterHeight);
    SetWindowPos(window_, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT Win32Window::PictureRect(HWND picture, const ControlItem& item) const {
    const auto found = shown_.find(item.picture);
    if (found == shown_.end()) {
        return {};
    }
    RECT client;
    GetClientRect(picture, &client);
    BITMAP bitmap{};
    GetObjectW(found->second, sizeof(bitmap), &bitmap);
    // A tile's picture sits at its top, above the link; the banner in the middle.
    const int left = (client.right - bitmap.bmWidth) / 2;
    const int top = item.picture == Picture::Banner ? (client.bottom - bitmap.bmHeight) / 2 : 0;
    return {left, top, left + bitmap.bmWidth, top + bitmap.bmHeight};
}

void Win32Window::PaintPicture(HWND picture, HDC dc, const ControlItem& item) {
    RECT client;
    GetClientRect(picture, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    const auto found = shown_.find(item.picture);
    if (found == shown_.end()) {
        return;
    }
    // Drawn pixel for pixel: the picture already has the size for this DPI.
    const RECT place = PictureRect(picture, item);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, found->second);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(dc, place.left, place.top, width, height, memory, 0, 0, width, height, blend);
    SelectObject(memory, previous);
    DeleteDC(memory);
}

void Win32Window::PaintLink(HWND link, HDC dc, const ControlItem& item) {
    RECT client;
    GetClientRect(link, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ previous = SelectObject(dc, FontFor(item.face, item.pixels, item.bold, true));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, IsWindowEnabled(link) ? RGB(0, 0, 255) : GetSysColor(COLOR_GRAYTEXT));
    std::wstring text = WindowText(link);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &client,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, previous);
}

const Win32Window::Control* Win32Window::Find(std::string_view control) const {
    const auto found = byName_.find(control);
    if (found == byName_.end() || controls_[found->second].handle == nullptr) {
        return nullptr;
    }
    return &controls_[found->second];
}

const Win32Window::Control* Win32Window::FindHandle(HWND handle) const {
    for (const Control& control : controls_) {
        if (control.handle == handle && handle != nullptr) {
            return &control;
        }
    }
    return nullptr;
}

HWND Win32Window::ControlHandle(std::string_view control) const {
    const Control* found = Find(control);
    return found != nullptr ? found->handle : nullptr;
}

void Win32Window::OnClicked(const Control& control) {
    const ControlItem& item = *control.item;
    if (item.kind == ControlKind::Radio) {
        // The row switches: the pressed button checked, the others of its container not.
        for (const Control& other : controls_) {
            if (other.item->kind == ControlKind::Radio && other.handle != nullptr &&
                std::strcmp(other.item->container, item.container) == 0) {
                SendMessageW(other.handle, BM_SETCHECK,
                             other.handle == control.handle ? BST_CHECKED : BST_UNCHECKED, 0);
            }
        }
    }
    // The logic may close the window from here: nothing of it is touched afterwards.
    if (events_ != nullptr) {
        events_->OnPressed(item.name);
    }
}

LRESULT CALLBACK Win32Window::MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT Win32Window::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
            if (const Control* control = FindHandle(reinterpret_cast<HWND>(lParam))) {
                OnClicked(*control);
            }
            return 0;
        }
        // The edit box's text changed (also when set by the program, which then tells the logic
        // what it already has), or the user chose another item of a drop-down list.
        if ((HIWORD(wParam) == EN_CHANGE || HIWORD(wParam) == CBN_SELCHANGE) && lParam != 0) {
            const Control* control = FindHandle(reinterpret_cast<HWND>(lParam));
            if (control != nullptr && events_ != nullptr) {
                events_->OnEdited(control->item->name, Text(control->item->name));
            }
            return 0;
        }
        break;
    case WM_DROPFILES: {
        const auto drop = reinterpret_cast<HDROP>(wParam);
        std::vector<std::string> paths;
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
            path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
            paths.push_back(platform::PlainPath(path));
        }
        DragFinish(drop);
        if (events_ != nullptr) {
            events_->OnFilesGiven(paths);
        }
        return 0;
    }
    case WM_CLOSE:
        if ((events_ == nullptr || events_->OnCloseRequested()) && window_ != nullptr) {
            DestroyWindow(window_);
        }
        return 0;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
    }
    case kTaskPosted:
        RunPosted();
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        {
            // Nothing posted from now on; what waits is dropped.
            std::lock_guard lock(postedMutex_);
            postTo_ = nullptr;
            posted_.clear();
        }
        HWND window = window_;
        window_ = nullptr;
        for (Control& control : controls_) {
            control.handle = nullptr;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const Control* control = self != nullptr ? self->FindHandle(window) : nullptr;
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_ERASEBKGND:
        if (control != nullptr && control->item->kind != ControlKind::Panel) {
            return 1; // painted whole in WM_PAINT, without flicker
        }
        break;
    case WM_PAINT:
        if (control != nullptr && control->item->kind != ControlKind::Panel) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (control->item->kind == ControlKind::PictureBox) {
                self->PaintPicture(window, dc, *control->item);
            } else {
                self->PaintLink(window, dc, *control->item);
            }
            EndPaint(window, &paint);
            return 0;
        }
        break;
    case WM_SETTEXT:
        if (control != nullptr && control->item->kind == ControlKind::Link) {
            const LRESULT set = DefWindowProcW(window, message, wParam, lParam);
            InvalidateRect(window, nullptr, FALSE);
            return set;
        }
        break;
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        break;
    // A picture answers only where it is drawn: elsewhere the pointer and presses go to the
    // window below it, which does nothing with them.
    case WM_NCHITTEST:
        if (control != nullptr && control->item->kind == ControlKind::PictureBox) {
            POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            ScreenToClient(window, &point);
            const RECT drawn = self->PictureRect(window, *control->item);
            if (!PtInRect(&drawn, point)) {
                return HTTRANSPARENT;
            }
        }
        break;
    // Pictures and links answer on the way down, like the Qt window.
    case WM_LBUTTONDOWN:
        if (control != nullptr && control->item->kind != ControlKind::Panel) {
            self->OnClicked(*control);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK Win32Window::ForwardProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, ForwardProc, id);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

std::string Win32Window::Text(std::string_view control) const {
    const Control* found = Find(control);
    return found != nullptr ? ReadText(WindowText(found->handle), found->item->kind)
                            : std::string();
}

void Win32Window::SetText(std::string_view control, const std::string& text) {
    if (const Control* found = Find(control)) {
        const std::wstring shown = ShownText(text, found->item->kind);
        if (found->item->kind == ControlKind::Choice) {
            const LRESULT index =
                SendMessageW(found->handle, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(shown.c_str()));
            if (index != CB_ERR) {
                SendMessageW(found->handle, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
            }
            return;
        }
        if (found->item->kind == ControlKind::Button) {
            FitCaption(*found, text, shown);
        }
        SetWindowTextW(found->handle, shown.c_str());
    }
}

// A button's caption in its face at the largest size, down to 10 pixels, that fits the part of
// the button left visible (the progress caption grows with the counts).
void Win32Window::FitCaption(const Control& control, const std::string& caption,
                             const std::wstring& text) {
    // A progress caption changes once per file, its shape seldom.
    std::string shape = CaptionShape(caption);
    std::string& fitted = fittedShapes_[control.handle];
    if (fitted == shape) {
        return;
    }
    fitted = std::move(shape);
    const ControlItem& item = *control.item;
    const int room = Scaled(CaptionWidth(item) - 16); // the button's edges and inner margins
    HDC dc = GetDC(control.handle);
    HFONT chosen = FontFor(item.face, item.pixels, item.bold);
    for (int pixels = item.pixels; pixels >= 10; --pixels) {
        chosen = FontFor(item.face, pixels, item.bold);
        HGDIOBJ previous = SelectObject(dc, chosen);
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        SelectObject(dc, previous);
        if (size.cx <= room) {
            break;
        }
    }
    ReleaseDC(control.handle, dc);
    SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
}

bool Win32Window::Checked(std::string_view control) const {
    const Control* found = Find(control);
    return found != nullptr &&
           (found->item->kind == ControlKind::Radio ||
            found->item->kind == ControlKind::CheckBox) &&
           SendMessageW(found->handle, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Window::SetChecked(std::string_view control, bool checked) {
    const Control* found = Find(control);
    if (found != nullptr &&
        (found->item->kind == ControlKind::Radio || found->item->kind == ControlKind::CheckBox)) {
        SendMessageW(found->handle, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
}

bool Win32Window::Enabled(std::string_view control) const {
    const Control* found = Find(control);
    return found != nullptr && IsWindowEnabled(found->handle);
}

void Win32Window::SetEnabled(std::string_view control, bool enabled) {
    if (const Control* found = Find(control)) {
        EnableWindow(found->handle, enabled ? TRUE : FALSE);
    }
}

std::string Win32Window::Tag(std::string_view control) const {
    const auto found = tags_.find(control);
    return found != tags_.end() ? found->second : std::string();
}

void Win32Window::SetTag(std::string_view control, const std::string& tag) {
    if (byName_.contains(control)) {
        tags_.insert_or_assign(std::string(control), tag);
    }
}

void Win32Window::SetProgress(std::string_view control, int position, int maximum) {
    const Control* found = Find(control);
    if (found != nullptr && found->item->kind == ControlKind::Progress) {
        SendMessageW(found->handle, PBM_SETRANGE32, 0, maximum);
        SendMessageW(found->handle, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
}

PromptAnswer Win32Window::Ask(const std::string& text, PromptButtons buttons,
                              const std::string& title, PromptIcon icon) {
    const UINT kind = (buttons == PromptButtons::OkCancel ? MB_OKCANCEL : MB_OK) |
                      (icon == PromptIcon::Warning ? MB_ICONWARNING : 0);
    const int answer =
        MessageBoxW(nullptr, WideText(text).c_str(), WideText(title).c_str(), kind | MB_TASKMODAL);
    return buttons == PromptButtons::Ok || answer == IDOK ? AnswerOk : AnswerCancel;
}

PromptAnswer Win32Window::AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                          bool& checked, const std::string& title) {
    const std::wstring wideText = WideText(text);
    const std::wstring wideCheckBox = WideText(checkBox);
    const std::wstring wideTitle = WideText(title);
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = window_;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | (checked ? TDF_VERIFICATION_FLAG_CHECKED : 0);
    config.dwCommonButtons = TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON;
    config.pszWindowTitle = wideTitle.c_str();
    config.pszContent = wideText.c_str();
    config.pszVerificationText = wideCheckBox.c_str();
    int button = IDCANCEL;
    BOOL verified = checked ? TRUE : FALSE;
    if (FAILED(TaskDialogIndirect(&config, &button, nullptr, &verified))) {
        // Without the task dialog (an old common-controls library) the question is still asked.
        return Ask(text, PromptButtons::OkCancel, title);
    }
    checked = verified != FALSE;
    return button == IDOK ? AnswerOk : AnswerCancel;
}

namespace {

constexpr int kSaveDetailsButton = 100;
constexpr int kOpenFolderButton = 101;
// The details a report box shows; the whole list is saved with its button. A task dialog grows
// with its text and does not scroll.
constexpr std::size_t kDetailLinesShown = 30;

std::string FirstLines(const std::string& text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t line = 0; line < count; ++line) {
        end = text.find('\n', end);
        if (end == std::string::npos) {
            return text;
        }
        ++end;
    }
    return text.substr(0, end) + "……（全部内容请用“保存详细信息…”保存）";
}

} // namespace

ReportAnswer Win32Window::ShowReport(const std::string& summary, const std::string& details,
                                     bool folderShown, const std::string& title, PromptIcon icon) {
    const std::wstring wideSummary = ShownText(summary, ControlKind::Label);
    const std::wstring wideDetails =
        ShownText(FirstLines(details, kDetailLinesShown), ControlKind::Label);
    const std::wstring wideTitle = WideText(title);
    const std::wstring save = WideText("保存详细信息…");
    const std::wstring open = WideText("打开结果文件夹");
    const std::wstring shown = WideText("隐藏详细信息");
    const std::wstring hidden = WideText("详细信息");
    const TASKDIALOG_BUTTON buttons[] = {{kSaveDetailsButton, save.c_str()},
                                         {kOpenFolderButton, open.c_str()}};
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = window_;
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = wideTitle.c_str();
    config.pszMainIcon = icon == PromptIcon::Warning ? TD_WARNING_ICON : nullptr;
    config.pszContent = wideSummary.c_str();
    config.pszExpandedInformation = wideDetails.c_str();
    config.pszExpandedControlText = shown.c_str();
    config.pszCollapsedControlText = hidden.c_str();
    config.pButtons = buttons;
    config.cButtons = folderShown ? 2 : 1;
    config.nDefaultButton = IDOK;
    int button = IDOK;
    if (FAILED(TaskDialogIndirect(&config, &button, nullptr, nullptr))) {
        Ask(summary, PromptButtons::Ok, title, icon);
        return ReportAnswer::Close;
    }
    return button == kSaveDetailsButton  ? ReportAnswer::SaveDetails
           : button == kOpenFolderButton ? ReportAnswer::OpenFolder
                                         : ReportAnswer::Close;
}

std::string Win32Window::ChooseSaveFile(const std::string& title, const std::string& suggested) {
    const std::wstring wideTitle = WideText(title);
    const std::wstring filter = WideText("文本文件 (*.txt)") + L'\0' + L"*.txt" + L'\0';
    std::vector<wchar_t> chosen(32768, L'\0');
    const std::wstring start = platform::WidePath(suggested);
    std::copy_n(start.begin(), std::min(start.size(), chosen.size() - 1), chosen.begin());
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrTitle = wideTitle.c_str();
    dialog.lpstrDefExt = L"txt";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&dialog)) {
        return {};
    }
    return platform::PlainPath(chosen.data());
}

std::vector<std::string> Win32Window::OpenFiles(const std::string& title,
                                                const std::string& initialFolder) {
    // Pairs of NUL-ended strings, closed by one more NUL (the one c_str() adds).
    std::wstring filter;
    for (const FileFilter& entry : kOpenFilesFilter) {
        filter += WideText(entry.description);
        filter += L'\0';
        filter += WideText(entry.patterns);
        filter += L'\0';
    }
    const std::wstring wideTitle = WideText(title);
    const std::wstring folder = DialogFolder(initialFolder);
    // Room for a few thousand names chosen at once.
    std::vector<wchar_t> chosen(1 << 18, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrTitle = wideTitle.c_str();
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                   OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) {
        return {};
    }
    // One file comes as its full path; several as their folder and then their names.
    const wchar_t* next = chosen.data();
    const std::wstring first = next;
    next += first.size() + 1;
    if (*next == L'\0') {
        return {Utf8FromWide(first)};
    }
    const std::string directory = Utf8FromWide(first);
    std::vector<std::string> paths;
    while (*next != L'\0') {
        const std::size_t length = std::wcslen(next);
        paths.push_back(platform::JoinPath(directory, Utf8FromWide({next, length})));
        next += length + 1;
    }
    return paths;
}

std::string Win32Window::BrowseFolder(const std::string& title, const std::string& initialFolder) {
    const std::wstring wideTitle = WideText(title);
    const std::wstring folder = DialogFolder(initialFolder);
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = wideTitle.c_str();
    // An edit box too, where a path can be pasted or typed.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    browse.lpfn = SelectInitialFolder;
    browse.lParam = folder.empty() ? 0 : reinterpret_cast<LPARAM>(folder.c_str());
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&browse);
    if (list == nullptr) {
        return {};
    }
    // Paths past MAX_PATH where the system can give them.
    using GetPathExFn = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, PWSTR, DWORD, GPFIDL_FLAGS);
    std::wstring path(32768, L'\0');
    BOOL found = FALSE;
    if (auto getPathEx = SystemFunction<GetPathExFn>(L"shell32.dll", "SHGetPathFromIDListEx")) {
        found = getPathEx(list, path.data(), static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
    } else {
        found = SHGetPathFromIDListW(list, path.data());
    }
    CoTaskMemFree(list);
    if (!found) {
        return {};
    }
    path.resize(std::wcslen(path.c_str()));
    return Utf8FromWide(path);
}

bool Win32Window::OpenWebPage(const std::string& address) {
    const auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", WideText(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return started > 32;
}

void Win32Window::Dispatch(HWND window, MSG& message) {
    if (window == nullptr || !IsDialogMessageW(window, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Window::Close() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void Win32Window::RunInBackground(std::function<void()> work) {
    // The last work has told its end already; at most its thread is still returning.
    if (worker_.joinable()) {
        worker_.join();
    }
    worker_ = std::thread(std::move(work));
}

void Win32Window::Post(std::function<void()> task) {
    std::lock_guard lock(postedMutex_);
    if (postTo_ == nullptr) {
        return;
    }
    posted_.push_back(std::move(task));
    if (!PostMessageW(postTo_, kTaskPosted, 0, 0)) {
        posted_.pop_back();
    }
}

void Win32Window::RunPosted() {
    std::function<void()> task;
    {
        std::lock_guard lock(postedMutex_);
        if (posted_.empty()) {
            return;
        }
        task = std::move(posted_.front());
        posted_.pop_front();
    }
    // Unlocked: the task may open a message box, whose loop runs the tasks posted meanwhile, or
    // destroy the window.
    task();
}

int Win32Window::Run(int showCommand, std::vector<std::string> givenFiles) {
    if (window_ != nullptr) {
        ShowWindow(window_, showCommand);
        UpdateWindow(window_);
        if (!givenFiles.empty() && events_ != nullptr) {
            events_->OnFilesGiven(givenFiles);
        }
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        Dispatch(window_, message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace qinghe::ui
