#include "ui/WindowSettings.h"

#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "ui/WidgetStore.h"
#include "ui/WindowControls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVariant>
#include <QWidget>

#include <filesystem>
#include <iterator>

namespace qinghe::ui {

namespace {

// The output radio buttons after "保留原来" repeat the input captions, so they have keys of
// their own.
constexpr const char* kOutputKeys[] = {"ANSI2", "UTF82", "Ule2", "Ube2"};
static_assert(std::size(kOutputKeys) + 1 == std::size(kOutputRadios));
constexpr const char* kScriptSwitchKey = "繁简转换";
constexpr const char* kFilterKey = "过滤";

template <class Control> Control* Find(QWidget& window, const char* objectName) {
    return window.findChild<Control*>(QString::fromUtf8(objectName));
}

} // namespace

std::string ChooseSettingsPath(const std::string& programDir) {
    std::error_code ec;
    if (!programDir.empty()) {
        std::string local = programDir + "/" + kSettingsFileName;
        if (std::filesystem::exists(local, ec) ||
            (std::filesystem::is_directory(programDir, ec) &&
             platform::FolderWritable(programDir))) {
            return local;
        }
    }
    std::string folder = platform::UserConfigFolder();
    std::filesystem::create_directories(folder, ec);
    return folder + "/" + kSettingsFileName;
}

void SetCheckedAlone(QAbstractButton& button, bool checked) {
    QButtonGroup* group = button.group();
    bool groupExclusive = group != nullptr && group->exclusive();
    bool autoExclusive = button.autoExclusive();
    if (groupExclusive) {
        group->setExclusive(false);
    }
    button.setAutoExclusive(false);
    button.setChecked(checked);
    button.setAutoExclusive(autoExclusive);
    if (groupExclusive) {
        group->setExclusive(true);
    }
}

void ApplyScriptSwitch(QWidget& mainWindow) {
    auto* scriptSwitch = Find<QCheckBox>(mainWindow, kScriptSwitch);
    if (scriptSwitch == nullptr) {
        return;
    }
    for (const char* name : kScriptRadios) {
        if (auto* radio = Find<QRadioButton>(mainWindow, name)) {
            radio->setEnabled(scriptSwitch->isChecked());
        }
    }
}

void LoadWindowSettings(WidgetStore& store, QWidget& mainWindow) {
    auto loadRadio = [&](const char* name) {
        if (auto* radio = Find<QRadioButton>(mainWindow, name)) {
            store.LoadRadioButton(*radio);
        }
    };
    store.SetSection(kSettingsSection);
    for (const char* name : kInputRadios) {
        loadRadio(name);
    }
    loadRadio(kOutputRadios[0]);
    for (std::size_t i = 0; i < std::size(kOutputKeys); ++i) {
        if (auto* radio = Find<QRadioButton>(mainWindow, kOutputRadios[i + 1])) {
            SetCheckedAlone(*radio, store.ReadBool(kOutputKeys[i], radio->isChecked()));
        }
    }
    for (const char* name : kScriptRadios) {
        loadRadio(name);
    }
    if (auto* box = Find<QCheckBox>(mainWindow, kScriptSwitch)) {
        box->setChecked(store.ReadBool(kScriptSwitchKey, box->isChecked()));
    }
    if (auto* filter = Find<QLineEdit>(mainWindow, kFilterBox)) {
        filter->setText(QString::fromStdString(
            store.ReadText(kFilterKey, filter->text().toStdString())));
    }
    if (auto* button = Find<QAbstractButton>(mainWindow, kFileButton)) {
        button->setProperty(kTagProperty, QString::fromStdString(store.ReadText(kLastFileFolderKey)));
    }
    if (auto* button = Find<QAbstractButton>(mainWindow, kFolderButton)) {
        button->setProperty(kTagProperty,
                            QString::fromStdString(store.ReadText(kLastFolderFolderKey)));
    }
    if (auto* box = Find<QCheckBox>(mainWindow, kSubfolderBox)) {
        store.LoadCheckBox(*box);
    }
    ApplyScriptSwitch(mainWindow);
}

bool SaveWindowSettings(WidgetStore& store, QWidget& mainWindow) {
    bool ok = true;
    auto saveRadio = [&](const char* name) {
        auto* radio = Find<QRadioButton>(mainWindow, name);
        ok = radio != nullptr && store.SaveRadioButton(*radio) && ok;
    };
    store.SetSection(kSettingsSection);
    for (const char* name : kInputRadios) {
        saveRadio(name);
    }
    saveRadio(kOutputRadios[0]);
    for (std::size_t i = 0; i < std::size(kOutputKeys); ++i) {
        auto* radio = Find<QRadioButton>(mainWindow, kOutputRadios[i + 1]);
        ok = radio != nullptr && store.WriteBool(kOutputKeys[i], radio->isChecked()) && ok;
    }
    for (const char* name : kScriptRadios) {
        saveRadio(name);
    }
    auto* scriptSwitch = Find<QCheckBox>(mainWindow, kScriptSwitch);
    ok = scriptSwitch != nullptr && store.WriteBool(kScriptSwitchKey, scriptSwitch->isChecked()) &&
         ok;
    auto* filter = Find<QLineEdit>(mainWindow, kFilterBox);
    ok = filter != nullptr && store.WriteText(kFilterKey, filter->text().toStdString()) && ok;
    auto* subfolder = Find<QCheckBox>(mainWindow, kSubfolderBox);
    ok = subfolder != nullptr && store.SaveCheckBox(*subfolder) && ok;
    return ok;
}

} // namespace qinghe::ui
