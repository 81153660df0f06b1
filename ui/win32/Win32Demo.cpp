// The Win32 window with stand-in logic, so that it can be looked at and probed before the
// window's handlers run on it: a press on the file button shows the button's name, and the
// window closes when asked.
#include <exception>
#include <string>

#include "ui/WindowControls.h"
#include "ui/win32/Win32Window.h"

namespace {

class DemoEvents : public qinghe::ui::WindowEvents {
public:
    qinghe::ui::Win32Window* window = nullptr;

    void OnPressed(std::string_view control) override {
        if (control == qinghe::ui::kFileButton && window != nullptr) {
            window->Ask(std::string(control));
        }
    }
    void OnFilesGiven(const std::vector<std::string>&) override {}
    bool OnCloseRequested() override { return true; }
};

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    qinghe::ui::Win32Window::EnableDpiAwareness();
    try {
        qinghe::ui::Win32Window window(instance);
        DemoEvents events;
        events.window = &window;
        window.SetEvents(events);
        return window.Run(showCommand);
    } catch (const std::exception& error) {
        MessageBoxA(nullptr, error.what(), "qinghe-window-demo", MB_OK | MB_ICONERROR);
        return 1;
    }
}
