// The window's choices as plain values: what its choice controls show, what the settings file
// keeps, and what a run is started with. The window logic changes them on the user's presses and
// edits; the runtimes only draw them.
#pragma once

#include <cstdint>
#include <string>

#include "batch/BatchRun.h"
#include "engine/Convert.h"
#include "engine/Types.h"

namespace qinghe::ui {

// Which buttons of a radio row are checked, by the value each stands for. A click leaves exactly
// one; a settings file edited by hand may leave none or several, and the window then shows them
// as they were stored.
template <class Value> class RadioRow {
public:
    explicit RadioRow(Value only) { Choose(only); }
    void Choose(Value value) { bits_ = Bit(value); }
    void Set(Value value, bool checked) {
        bits_ = checked ? bits_ | Bit(value) : bits_ & ~Bit(value);
    }
    bool Has(Value value) const { return (bits_ & Bit(value)) != 0; }

private:
    // Values run from -1 (ScriptNone) up.
    static std::uint32_t Bit(Value value) { return 1u << (static_cast<int>(value) + 1); }
    std::uint32_t bits_ = 0;
};

struct Choices {
    RadioRow<TextEncoding> input{EncodingAuto};  // EncodingAuto: detect
    RadioRow<TextEncoding> output{EncodingAuto}; // EncodingAuto: keep the encoding read
    bool scriptSwitch = false;                   // the script row counts only when on
    RadioRow<ScriptMode> script{SimplifiedToTraditional};
    ScriptRegion region = ScriptRegion::Standard; // counts only where the mode maps script
    std::string filter = "*.txt"; // the folder button's wildcard, ";" between patterns
    bool resultSubfolder = true;  // results into "转换结果" beside the files, else in place
    std::string lastFileFolder;   // where the file dialog opens; "" for the default
    std::string lastFolderFolder; // what the folder browser selects; "" for nothing
    bool inPlaceUnasked = false;  // runs that write back over the files no longer ask first
    engine::MarkChoice mark = batch::kSystemMark;             // a named Unicode output's mark
    engine::LineEnding lineEnding = engine::LineEnding::Keep; // the line breaks written
    bool backup = false; // a file written back over is first kept beside it (name + ".bak")
};

// Whether the region counts for a script mode: every mode that maps between Simplified and
// Traditional, not 繁体到Big5 and Big5到繁体, which only change the code page.
bool MapsScript(ScriptMode mode);

// The script mode a run started now uses: the first checked button of the row (the first mode
// when none is), or ScriptNone while the switch is off.
ScriptMode ScriptModeOf(const Choices& choices);

// What a run started now does. In each radio row the first checked button in the row's order
// decides, so several checked (as a settings file may leave them) still give one answer; none
// checked means detect, keep, and the first script mode. "自动识别" and "保留原来" are not looked
// at: no other button of their row checked means the same. The region goes with a mode that maps
// script; with any other it is Standard.
batch::ConversionOptions OptionsOf(const Choices& choices);

} // namespace qinghe::ui
