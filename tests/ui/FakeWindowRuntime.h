// A window runtime without a toolkit, for the window logic's tests: its controls are the control
// table's, held as plain states; Press and Type act as the user's click and typing do; message
// boxes and dialogs are recorded and answered from queues (FakeDesktop). Work for the background
// runs at once, as if on a thread of its own, and what it posts runs at once too, as the window's
// thread would run it, unless held; the runtime tells a test when it is touched from the
// background.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeDesktop.h"
#include "ui/logic/ControlTable.h"
#include "ui/logic/WindowRuntime.h"

namespace qinghe::test {

class FakeWindowRuntime : public ui::WindowRuntime, public FakeDesktop {
public:
    FakeWindowRuntime() {
        for (const ui::ControlItem& item : ui::MainWindowControls()) {
            // A drop-down list shows its first item.
            const std::string text =
                item.kind == ui::ControlKind::Choice ? ui::ChoiceItems(item).front() : item.caption;
            controls_[item.name] = {item.kind, item.container != nullptr ? item.container : "",
                                    text,      item.checked,
                                    true,      {},
                                    0,         100};
        }
    }

    void SetEvents(ui::WindowEvents& events) { events_ = &events; }

    // The user's click: a radio button checks itself and unchecks the rest of its container, a
    // check box toggles, then the logic hears of it, as of any other press. A disabled control
    // takes no click.
    void Press(const std::string& name) {
        Control& c = At(name);
        if (!c.enabled) {
            return;
        }
        if (c.kind == ui::ControlKind::Radio) {
            for (auto& [other, state] : controls_) {
                if (state.kind == ui::ControlKind::Radio && state.container == c.container) {
                    state.checked = other == name;
                }
            }
        }
        if (c.kind == ui::ControlKind::CheckBox) {
            c.checked = !c.checked;
        }
        events_->OnPressed(name);
    }
    // The user types text into an edit box (replacing what it held), or chooses the item of a
    // drop-down list that says text.
    void Type(const std::string& name, const std::string& text) {
        At(name).text = text;
        events_->OnEdited(name, text);
    }
    // Files or folders dropped onto the window.
    void Drop(const std::vector<std::string>& paths) { events_->OnFilesGiven(paths); }
    // The user closes the window; true when it closed.
    bool RequestClose() {
        if (!closed && events_->OnCloseRequested()) {
            closed = true;
        }
        return closed;
    }

    std::string Text(std::string_view name) const override { return Touch(name).text; }
    void SetText(std::string_view name, const std::string& text) override {
        Touch(name).text = text;
    }
    bool Checked(std::string_view name) const override { return Touch(name).checked; }
    void SetChecked(std::string_view name, bool checked) override { Touch(name).checked = checked; }
    bool Enabled(std::string_view name) const override { return Touch(name).enabled; }
    void SetEnabled(std::string_view name, bool enabled) override { Touch(name).enabled = enabled; }
    std::string Tag(std::string_view name) const override { return Touch(name).tag; }
    void SetTag(std::string_view name, const std::string& tag) override { Touch(name).tag = tag; }
    void SetProgress(std::string_view name, int position, int maximum) override {
        Touch(name).position = position;
        Touch(name).maximum = maximum;
    }
    int Progress(std::string_view name) const { return At(name).position; }
    int ProgressMaximum(std::string_view name) const { return At(name).maximum; }

    ui::PromptAnswer Ask(const std::string& text, ui::PromptButtons buttons,
                         const std::string& title, ui::PromptIcon icon) override {
        Touch();
        return FakeDesktop::Ask(text, buttons, title, icon);
    }
    ui::PromptAnswer AskWithCheckBox(const std::string& text, const std::string& checkBox,
                                     bool& checked, const std::string& title) override {
        Touch();
        return FakeDesktop::AskWithCheckBox(text, checkBox, checked, title);
    }
    ui::ReportAnswer ShowReport(const std::string& summary, const std::string& details,
                                bool folderShown, const std::string& title,
                                ui::PromptIcon icon) override {
        Touch();
        return FakeDesktop::ShowReport(summary, details, folderShown, title, icon);
    }
    std::string ChooseSaveFile(const std::string& title, const std::string& suggested) override {
        Touch();
        return FakeDesktop::ChooseSaveFile(title, suggested);
    }
    std::vector<std::string> OpenFiles(const std::string& title,
                                       const std::string& initialFolder) override {
        Touch();
        return FakeDesktop::OpenFiles(title, initialFolder);
    }
    std::string BrowseFolder(const std::string& title, const std::string& initialFolder) override {
        Touch();
        return FakeDesktop::BrowseFolder(title, initialFolder);
    }
    bool OpenWebPage(const std::string& address) override {
        Touch();
        return FakeDesktop::OpenWebPage(address);
    }

    void Close() override {
        Touch();
        closed = true;
    }

    void RunInBackground(std::function<void()> work) override {
        Touch();
        ++runs;
        inBackground_ = true;
        work();
        inBackground_ = false;
    }
    void Post(std::function<void()> task) override {
        posted_.push_back(std::move(task));
        if (!holdPosted) {
            RunPosted();
        }
    }
    // Runs the tasks posted, in order, on the "window's thread", each after onPost.
    void RunPosted() {
        while (!posted_.empty()) {
            std::function<void()> task = std::move(posted_.front());
            posted_.pop_front();
            const bool background = std::exchange(inBackground_, false);
            if (onPost) {
                onPost();
            }
            task();
            inBackground_ = background;
        }
    }
    std::size_t PendingPosts() const { return posted_.size(); }

    // Runs before each task posted, as a user's action that came before it in the window's
    // queue: during a run, while the file whose start the task shows is converted.
    std::function<void()> onPost;
    bool holdPosted = false; // tasks posted wait for RunPosted
    int runs = 0;            // works run in the background
    bool closed = false;

private:
    struct Control {
        ui::ControlKind kind;
        std::string container;
        std::string text;
        bool checked;
        bool enabled;
        std::string tag;
        int position;
        int maximum;
    };

    Control& At(std::string_view name) {
        const auto it = controls_.find(std::string(name));
        if (it == controls_.end()) {
            ADD_FAILURE() << "no control named " << name;
            return unknown_;
        }
        return it->second;
    }
    const Control& At(std::string_view name) const {
        return const_cast<FakeWindowRuntime*>(this)->At(name);
    }
    // Every control and dialog belongs to the window's thread.
    void Touch() const {
        if (inBackground_) {
            ADD_FAILURE() << "the window was touched from the background";
        }
    }
    Control& Touch(std::string_view name) {
        Touch();
        return At(name);
    }
    const Control& Touch(std::string_view name) const {
        Touch();
        return At(name);
    }
    std::map<std::string, Control> controls_;
    Control unknown_{};
    std::deque<std::function<void()>> posted_;
    bool inBackground_ = false;
    ui::WindowEvents* events_ = nullptr;
};

} // namespace qinghe::test
