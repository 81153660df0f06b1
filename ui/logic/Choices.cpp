#include "ui/logic/Choices.h"

#include <span>

#include "ui/logic/WindowControls.h"

namespace qinghe::ui {
namespace {

template <class Value, class Buttons>
Value FirstChecked(const RadioRow<Value>& row, const Buttons& buttons, Value none) {
    for (const RadioButton<Value>& button : buttons) {
        if (row.Has(button.value)) {
            return button.value;
        }
    }
    return none;
}

} // namespace

bool MapsScript(ScriptMode mode) {
    return mode == SimplifiedToTraditional || mode == TraditionalToSimplified ||
           mode == SimplifiedToBig5 || mode == Big5ToSimplified;
}

ScriptMode ScriptModeOf(const Choices& choices) {
    return choices.scriptSwitch
               ? FirstChecked(choices.script, kScriptRadios, SimplifiedToTraditional)
               : ScriptNone;
}

batch::ConversionOptions OptionsOf(const Choices& choices) {
    batch::ConversionOptions options;
    options.inputEncoding =
        FirstChecked(choices.input, std::span(kInputRadios).subspan(1), EncodingAuto);
    options.outputEncoding =
        FirstChecked(choices.output, std::span(kOutputRadios).subspan(1), EncodingAuto);
    options.scriptMode = ScriptModeOf(choices);
    options.scriptRegion = MapsScript(options.scriptMode) ? choices.region : ScriptRegion::Standard;
    options.destination =
        choices.resultSubfolder ? batch::Destination::ResultSubfolder : batch::Destination::InPlace;
    options.mark = choices.mark;
    options.lineEnding = choices.lineEnding;
    if (choices.backup) {
        options.backupSuffix = batch::kBackupSuffix;
    }
    return options;
}

} // namespace qinghe::ui
