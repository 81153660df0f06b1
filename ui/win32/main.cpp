// qinghe.exe: opens the settings store, shows the window and runs until the window is closed.
#include "platform/Console.h"
#include "platform/Memory.h"
#include "settings/ConfigStore.h"
#include "ui/logic/MainWindow.h"
#include "ui/logic/WindowSettings.h"
#include "ui/win32/Win32Window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    using namespace qinghe;
    platform::KeepFreedMemory();
    ui::Win32Window::EnableDpiAwareness();
    // The store is open before the window's logic loads its choices. A portable copy keeps its
    // settings beside the program; an installed one in the user's folder of the program.
    settings::ConfigStore configStore;
    configStore.Open(ui::ChooseSettingsPath(settings::RunDirectory()));
    ui::Win32Window window(instance);
    ui::MainWindow logic(window, configStore);
    window.SetEvents(logic);
    // Files and folders given on the command line (as the shell gives them: "Open with", or
    // dropped onto the program's icon) are converted as if dropped onto the window.
    std::vector<std::string> given = platform::CommandLineArguments(0, nullptr);
    given.erase(given.begin(), given.begin() + std::min<std::size_t>(1, given.size()));
    return window.Run(showCommand, std::move(given));
}
