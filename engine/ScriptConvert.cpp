/*
 * Carries out the script modes by chaining two kinds of step: the same-length
 * Simplified/Traditional mapping of codec::MapScript, and the Big5 code page conversions through
 * the codec's GB18030 routines, which count the characters they replace. ConvertScript chains them
 * per mode so that the mapping always sees code page 936 bytes: mode 3 maps before leaving 936,
 * and mode 5 maps after reaching it. MapScriptOnly runs the mapping part alone, with a region's
 * usage and a choice of reach, for runs where the Big5 step is left to the file's code page.
 */
#include "engine/ScriptConvert.h"

#include <string>
#include <utility>

#include "engine/codec/CodePage.h"
#include "engine/codec/ScriptMap.h"

namespace qinghe::engine {
namespace {

using codec::CodePage;

// Overwrites *replaced with whether the codec counted any replacement, so false is written too
// when nothing was lost; a null pointer skips the write.
void Note(bool* replaced, const codec::Replacements& lost) {
    if (replaced != nullptr) {
        *replaced = lost.count > 0;
    }
}

} // namespace

ScriptResult ConvertScript(const CodePageText& text, ScriptMode mode) {
    ScriptResult result;
    switch (mode) {
    case SimplifiedToTraditional:
        result.text = ToTraditional(text);
        break;
    case TraditionalToSimplified:
        result.text = ToSimplified(text);
        break;
    case SimplifiedToBig5:
        // The mapping runs first because GbkToBig5 leaves code page 936, where the mapping works.
        result.text = GbkToBig5(ToTraditional(text), &result.replaced);
        break;
    case TraditionalToBig5:
        result.text = GbkToBig5(text, &result.replaced);
        break;
    case Big5ToSimplified:
        // Big5ToGbk runs first so that the mapping gets 936 bytes; only this step can set the
        // replaced flag.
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

CodePageText ToTraditional(const CodePageText& text) {
    return CodePageText(codec::MapScript(text.str(), codec::ScriptDirection::ToTraditional));
}

CodePageText ToSimplified(const CodePageText& text) {
    return CodePageText(codec::MapScript(text.str(), codec::ScriptDirection::ToSimplified));
}

CodePageText GbkToBig5(const CodePageText& text, bool* replaced) {
    std::string out;
    codec::Replacements lost;
    codec::AppendGb18030AsMultiByte(CodePage::Big5, text.view(), true, out, &lost);
    Note(replaced, lost);
    return CodePageText(std::move(out));
}

CodePageText Big5ToGbk(const CodePageText& text, bool* replaced) {
    std::string out;
    codec::Replacements lost;
    codec::AppendMultiByteAsGb18030(CodePage::Big5, text.view(), out, &lost);
    Note(replaced, lost);
    return CodePageText(std::move(out));
}

bool WritesBig5(ScriptMode mode) {
    return mode == SimplifiedToBig5 || mode == TraditionalToBig5;
}

bool ReadsBig5(ScriptMode mode) {
    return mode == Big5ToSimplified || mode == Big5ToTraditional;
}

CodePageText MapScriptOnly(const CodePageText& text, ScriptMode mode, ScriptRegion region,
                           bool toUnicode) {
    codec::ScriptDirection direction;
    switch (mode) {
    case SimplifiedToTraditional:
    case SimplifiedToBig5:
        direction = codec::ScriptDirection::ToTraditional;
        break;
    case TraditionalToSimplified:
    case Big5ToSimplified:
        direction = codec::ScriptDirection::ToSimplified;
        break;
    // TraditionalToBig5, Big5ToTraditional, ScriptNone and out-of-range values have no script
    // change to make, so the text comes back unchanged.
    default:
        return text;
    }
    // Any region other than Taiwan and HongKong falls back to the standard usage.
    const auto usage = region == ScriptRegion::Taiwan     ? codec::ScriptUsage::Taiwan
                       : region == ScriptRegion::HongKong ? codec::ScriptUsage::HongKong
                                                          : codec::ScriptUsage::Standard;
    return CodePageText(
        codec::MapScript(text.str(), direction, codec::ScriptMapping::PhrasesThenCharacters, usage,
                         toUnicode ? codec::ScriptReach::Unicode : codec::ScriptReach::SameLength));
}

} // namespace qinghe::engine
