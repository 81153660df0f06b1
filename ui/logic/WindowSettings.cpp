#include "ui/logic/WindowSettings.h"

#include "platform/FileSystem.h"
#include "platform/User.h"
#include "platform/UserFolders.h"
#include "ui/logic/WindowControls.h"

namespace qinghe::ui {

namespace {

constexpr const char* kScriptSwitchKey = "繁简转换";
constexpr const char* kFilterKey = "过滤";
constexpr const char* kSubfolderKey = "保存到“转换结果”子目录";
constexpr const char* kInPlaceUnaskedKey = "写回原文件不再询问";
constexpr const char* kMarkKey = "字节顺序标记";
constexpr const char* kLineEndingKey = "换行符";
constexpr const char* kRegionKey = "地区用语";
constexpr const char* kBackupKey = "写回前备份原文件";

template <class Value, class Buttons>
void LoadRow(settings::ConfigStore& store, const Buttons& buttons, RadioRow<Value>& row) {
    for (const RadioButton<Value>& button : buttons) {
        row.Set(button.value, store.ReadBool(button.key, row.Has(button.value)));
    }
}

template <class Value, class Buttons>
bool SaveRow(settings::ConfigStore& store, const Buttons& buttons, const RadioRow<Value>& row) {
    bool ok = true;
    for (const RadioButton<Value>& button : buttons) {
        ok = store.WriteBool(button.key, row.Has(button.value)) && ok;
    }
    return ok;
}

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

void LoadWindowSettings(settings::ConfigStore& store, Choices& choices) {
    store.SetSection(kSettingsSection);
    LoadRow(store, kInputRadios, choices.input);
    LoadRow(store, kOutputRadios, choices.output);
    LoadRow(store, kScriptRadios, choices.script);
    choices.scriptSwitch = store.ReadBool(kScriptSwitchKey, choices.scriptSwitch);
    choices.filter = store.ReadText(kFilterKey, choices.filter);
    choices.lastFileFolder = store.ReadText(kLastFileFolderKey, choices.lastFileFolder);
    choices.lastFolderFolder = store.ReadText(kLastFolderFolderKey, choices.lastFolderFolder);
    choices.resultSubfolder = store.ReadBool(kSubfolderKey, choices.resultSubfolder);
    choices.inPlaceUnasked = store.ReadBool(kInPlaceUnaskedKey, choices.inPlaceUnasked);
    // A text that names no item leaves the choice as it is.
    choices.mark = EntryValue(kMarkEntries, store.ReadText(kMarkKey), choices.mark);
    choices.lineEnding =
        EntryValue(kLineEndingEntries, store.ReadText(kLineEndingKey), choices.lineEnding);
    choices.region = EntryValue(kRegionEntries, store.ReadText(kRegionKey), choices.region);
    choices.backup = store.ReadBool(kBackupKey, choices.backup);
}

bool SaveWindowSettings(settings::ConfigStore& store, const Choices& choices) {
    store.SetSection(kSettingsSection);
    bool ok = SaveRow(store, kInputRadios, choices.input);
    ok = SaveRow(store, kOutputRadios, choices.output) && ok;
    ok = SaveRow(store, kScriptRadios, choices.script) && ok;
    ok = store.WriteBool(kScriptSwitchKey, choices.scriptSwitch) && ok;
    ok = store.WriteText(kFilterKey, choices.filter) && ok;
    ok = store.WriteBool(kSubfolderKey, choices.resultSubfolder) && ok;
    ok = store.WriteBool(kInPlaceUnaskedKey, choices.inPlaceUnasked) && ok;
    ok = store.WriteText(kMarkKey, EntryText(kMarkEntries, choices.mark)) && ok;
    ok = store.WriteText(kLineEndingKey, EntryText(kLineEndingEntries, choices.lineEnding)) && ok;
    ok = store.WriteText(kRegionKey, EntryText(kRegionEntries, choices.region)) && ok;
    ok = store.WriteBool(kBackupKey, choices.backup) && ok;
    return ok;
}

} // namespace qinghe::ui
