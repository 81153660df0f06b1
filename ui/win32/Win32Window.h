// The window runtime on Win32: the main window built from the control table with the system's
// own controls, and the message boxes, dialogs and browser of the shell.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "ui/logic/ControlTable.h"
#include "ui/logic/WindowRuntime.h"

namespace qinghe::ui {

// The window classes of our own; a probe finds the window by the first.
inline constexpr wchar_t kMainWindowClass[] = L"QingheMainWindow";
inline constexpr wchar_t kPanelClass[] = L"QinghePanel";
inline constexpr wchar_t kPictureClass[] = L"QinghePicture";
inline constexpr wchar_t kLinkClass[] = L"QingheLink";
// A control's child-window identifier: this plus its index in MainWindowControls().
inline constexpr int kFirstControlId = 1000;

class Win32Window : public WindowRuntime {
public:
    // Makes the process scale for each monitor's DPI where the system knows how (Windows 10
    // 1703 on). The manifest asks the same; this covers a program started without it. Call it
    // before any window is made.
    static void EnableDpiAwareness();

    // Creates the window and its controls, hidden; pictures and icon come from instance's
    // resources.
    explicit Win32Window(HINSTANCE instance);

    // Where presses and the close request go; set once, before the window is shown.
    void SetEvents(WindowEvents& events) { events_ = &events; }
    // Waits for the work running in the background, then destroys the window.
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    HWND Handle() const { return window_; }
    // nullptr for an unknown name or once the window is gone.
    HWND ControlHandle(std::string_view control) const;
    // Shows the window and handles its messages until it is destroyed; WM_QUIT's code. Files
    // given (from the command line) reach the logic once the window shows, as if dropped on it.
    int Run(int showCommand = SW_SHOWNORMAL, std::vector<std::string> givenFiles = {});

    std::string Text(std::string_view control) const override;
    void SetText(std::string_view control, const std::string& text) override;
    bool Checked(std::string_view control) const override;
    void SetChecked(std::string_view control, bool checked) override;
    bool Enabled(std::string_view control) const override;
    void SetEnabled(std::string_view control, bool enabled) override;
    std::string Tag(std::string_view control) const override;
    void SetTag(std::string_view control, const std::string& tag) override;
    void SetProgress(std::string_view control, int position, int maximum) override;

    PromptAnswer Ask(const std::string& text, PromptButtons buttons = PromptButtons::Ok,
                     const std::string& title = kDefaultPromptTitle,
                     PromptIcon icon = PromptIcon::None) override;
    PromptAnswer AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                 bool& checked,
                                 const std::string& title = kDefaultPromptTitle) override;
    ReportAnswer ShowReport(const std::string& summary, const std::string& details,
                            bool folderShown, const std::string& title, PromptIcon icon) override;
    std::string ChooseSaveFile(const std::string& title, const std::string& suggested) override;
    std::vector<std::string> OpenFiles(const std::string& title,
                                       const std::string& initialFolder) override;
    std::string BrowseFolder(const std::string& title, const std::string& initialFolder) override;
    bool OpenWebPage(const std::string& address) override;

    void Close() override;
    // The work runs on a thread of its own; a task posted goes into a queue of the window's,
    // and a private message to the window has it run.
    void RunInBackground(std::function<void()> work) override;
    void Post(std::function<void()> task) override;

private:
    struct Control {
        const ControlItem* item;
        HWND handle;
    };
    using FontKey = std::tuple<Face, int, bool, bool>; // face, pixels, bold, underline

    static void RegisterClasses(HINSTANCE instance);
    static LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ForwardProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR id, DWORD_PTR data);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    // Places, sizes and fonts for dpi_, for the window made and after a change of monitor.
    void Layout();
    void CentreOnWorkArea();
    int Scaled(int pixels) const;
    // caption as given, text as shown.
    void FitCaption(const Control& control, const std::string& caption, const std::wstring& text);
    HFONT FontFor(Face face, int pixels, bool bold, bool underline = false);
    void LoadPictures();
    // Each picture at its size for dpi_, made from the smallest of those drawn that is at least
    // as large (the largest above 200 %).
    void ScalePictures();
    // Where a picture box draws its picture, in its client area.
    RECT PictureRect(HWND picture, const ControlItem& item) const;
    void PaintPicture(HWND picture, HDC dc, const ControlItem& item);
    void PaintLink(HWND link, HDC dc, const ControlItem& item);
    const Control* Find(std::string_view control) const;
    const Control* FindHandle(HWND handle) const;
    void OnClicked(const Control& control);
    // Hands one message on, the keyboard's tab and arrow keys moving between the controls.
    static void Dispatch(HWND window, MSG& message);
    // Runs the oldest task posted (one for each message).
    void RunPosted();

    HINSTANCE instance_;
    WindowEvents* events_ = nullptr;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    std::vector<Control> controls_;
    std::map<std::string, std::size_t, std::less<>> byName_;
    std::map<std::string, std::string, std::less<>> tags_;
    std::map<FontKey, HFONT> fonts_;
    std::map<HWND, std::string> fittedShapes_; // the caption shape each button was fitted to
    std::map<Picture, std::vector<HBITMAP>> pictures_; // at 1, 1.5 and 2 times their size
    std::map<Picture, HBITMAP> shown_;                 // at the size for dpi_
    bool comStarted_ = false;
    std::thread worker_;
    // Shared with the threads that post: the window to post to (none once it is destroyed)
    // and the tasks waiting.
    std::mutex postedMutex_;
    HWND postTo_ = nullptr;
    std::deque<std::function<void()>> posted_;
};

} // namespace qinghe::ui
