#include "ui/WindowSettings.h"

#include "platform/FileSystem.h"
#include "platform/User.h"
#include "platform/UserFolders.h"
#include "ui/WindowControls.h"

#include <iterator>

namespace qinghe::ui {

namespace {

// The output radio buttons after "保留原来" repeat the input captions, so they have keys of
// their own.
constexpr const char* kOutputKeys[] = {"ANSI2", "UTF82", "Ule2", "Ube2"};
static_assert(std::size(kOutputKeys) + 1 == std::size(kOutputRadios));
constexpr const char* kScriptSwitchKey = "繁简转换";
constexpr const char* kFilterKey = "过滤";

} // namespace

std::string ChooseSettingsPath(const std::string& programDir) {
    // Root may write into any folder: an installed program's folder would get a file that every
    // user's window then reads and none but root's can save.
    if (!programDir.empty() && !platform::RunsAsSuperuser()) {
        const std::string local = programDir + platform::kSeparator + kSettingsFileName;
        platform::FileIdentity existing;
        if (platform::IdentityOf(local, existing)
                ? platform::FileWritable(local)
                : platform::IsFolder(programDir) && platform::FolderWritable(programDir)) {
            return local;
        }
    }
    const std::string folder = platform::UserConfigFolder();
    platform::CreateDirectoryPath(folder + platform::kSeparator);
    return folder + platform::kSeparator + kSettingsFileName;
}

void ApplyScriptSwitch(WindowRuntime& window) {
    const bool on = window.Checked(kScriptSwitch);
    for (const char* name : kScriptRadios) {
        window.SetEnabled(name, on);
    }
}

void LoadWindowSettings(settings::ConfigStore& store, WindowRuntime& window) {
    // A check box or radio button under its caption; an absent key leaves it as it is.
    auto loadByCaption = [&](const char* name) {
        window.SetChecked(name, store.ReadBool(window.Text(name), window.Checked(name)));
    };
    store.SetSection(kSettingsSection);
    for (const char* name : kInputRadios) {
        loadByCaption(name);
    }
    loadByCaption(kOutputRadios[0]);
    for (std::size_t i = 0; i < std::size(kOutputKeys); ++i) {
        const char* name = kOutputRadios[i + 1];
        window.SetChecked(name, store.ReadBool(kOutputKeys[i], window.Checked(name)));
    }
    for (const char* name : kScriptRadios) {
        loadByCaption(name);
    }
    window.SetChecked(kScriptSwitch,
                      store.ReadBool(kScriptSwitchKey, window.Checked(kScriptSwitch)));
    window.SetText(kFilterBox, store.ReadText(kFilterKey, window.Text(kFilterBox)));
    window.SetTag(kFileButton, store.ReadText(kLastFileFolderKey));
    window.SetTag(kFolderButton, store.ReadText(kLastFolderFolderKey));
    loadByCaption(kSubfolderBox);
    ApplyScriptSwitch(window);
}

bool SaveWindowSettings(settings::ConfigStore& store, const WindowRuntime& window) {
    bool ok = true;
    auto saveByCaption = [&](const char* name) {
        ok = store.WriteBool(window.Text(name), window.Checked(name)) && ok;
    };
    store.SetSection(kSettingsSection);
    for (const char* name : kInputRadios) {
        saveByCaption(name);
    }
    saveByCaption(kOutputRadios[0]);
    for (std::size_t i = 0; i < std::size(kOutputKeys); ++i) {
        ok = store.WriteBool(kOutputKeys[i], window.Checked(kOutputRadios[i + 1])) && ok;
    }
    for (const char* name : kScriptRadios) {
        saveByCaption(name);
    }
    ok = store.WriteBool(kScriptSwitchKey, window.Checked(kScriptSwitch)) && ok;
    ok = store.WriteText(kFilterKey, window.Text(kFilterBox)) && ok;
    saveByCaption(kSubfolderBox);
    return ok;
}

} // namespace qinghe::ui
