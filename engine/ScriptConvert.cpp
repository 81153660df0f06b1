#include "engine/ScriptConvert.h"

#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/ScriptMap.h"

namespace qinghe::engine {
namespace {

using platform::CodePage;

// Through UTF-16 with the exact tables of both code pages: what the source cannot decode or the
// target lacks becomes "?", one per character, and the rest of the text always follows.
GbkText Recode(const GbkText& text, CodePage from, CodePage to, bool* replaced) {
    platform::Replacements lost;
    const std::u16string units = platform::MultiByteToUtf16(from, text.view(), &lost);
    std::string bytes = platform::Utf16ToMultiByte(to, units, /*compositeCheck=*/false, &lost);
    if (replaced != nullptr) {
        *replaced = lost.count > 0;
    }
    return GbkText(std::move(bytes));
}

} // namespace

ScriptResult ConvertScript(const GbkText& text, ScriptMode mode) {
    ScriptResult result;
    switch (mode) {
    case SimplifiedToTraditional:
        result.text = ToTraditional(text);
        break;
    case TraditionalToSimplified:
        result.text = ToSimplified(text);
        break;
    case SimplifiedToBig5:
        result.text = GbkToBig5(ToTraditional(text), &result.replaced);
        break;
    case TraditionalToBig5:
        result.text = GbkToBig5(text, &result.replaced);
        break;
    case Big5ToSimplified:
        result.text = ToSimplified(Big5ToGbk(text, &result.replaced));
        break;
    case Big5ToTraditional:
        result.text = Big5ToGbk(text, &result.replaced);
        break;
    default: // ScriptNone and any value outside 1..6
        result.text = text;
        break;
    }
    return result;
}

GbkText ToTraditional(const GbkText& text) {
    return GbkText(platform::MapScript(text.str(), platform::ScriptDirection::ToTraditional));
}

GbkText ToSimplified(const GbkText& text) {
    return GbkText(platform::MapScript(text.str(), platform::ScriptDirection::ToSimplified));
}

GbkText GbkToBig5(const GbkText& text, bool* replaced) {
    return Recode(text, CodePage::Gbk, CodePage::Big5, replaced);
}

GbkText Big5ToGbk(const GbkText& text, bool* replaced) {
    return Recode(text, CodePage::Big5, CodePage::Gbk, replaced);
}

} // namespace qinghe::engine
