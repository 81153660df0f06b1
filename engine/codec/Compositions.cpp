// Combining marks and what shows as nothing, and the composed forms the composite check puts in
// their place.
#include "engine/codec/CodecDetail.h"

#include <iterator>
#include <type_traits>

namespace qinghe::codec {

using namespace detail;

namespace {

// Combining marks (general category M): a base character followed by one of these gets the
// composite check.
struct MarkRange {
    char32_t first;
    char32_t last;
};
#include "MarkTable.inc" // generated at build time by mark_table_gen

} // namespace

const Marks& detail::MarkSet() {
    static const Marks marks = [] {
        Marks m;
        for (const MarkRange& range : kMarkRanges) {
            for (char32_t c = range.first; c <= range.last && c < 0x10000; ++c) {
                m.bits[c >> 6] |= std::uint64_t{1} << (c & 63);
            }
        }
        return m;
    }();
    return marks;
}

std::u16string detail::ComposedIn(const Table& t, std::u32string_view run) {
    const std::span<const Composition> compositions = Compositions();
    constexpr std::size_t kRun = std::extent_v<decltype(Composition::run)>;
    if (run.size() > kRun) {
        return {};
    }
    char32_t key[kRun] = {};
    std::copy(run.begin(), run.end(), key);
    const auto found = std::lower_bound(compositions.begin(), compositions.end(), key,
                                        [](const Composition& entry, const char32_t* k) {
                                            return std::lexicographical_compare(
                                                std::begin(entry.run), std::end(entry.run), k,
                                                k + std::size(entry.run));
                                        });
    if (found == compositions.end() ||
        !std::equal(std::begin(found->run), std::end(found->run), key) ||
        (t.fromUnicode[found->composed] == 0 && ThreeByteCode(t, found->composed) == 0)) {
        return {};
    }
    return std::u16string(1, static_cast<char16_t>(found->composed));
}

bool IsCombiningMark(char32_t c) {
    if (c < 0x300) {
        return false; // the first marks start at U+0300
    }
    if (c < 0x10000) {
        return MarkSet()[c];
    }
    const auto after = std::upper_bound(std::begin(kMarkRanges), std::end(kMarkRanges), c,
                                        [](char32_t x, const MarkRange& r) { return x < r.first; });
    return after != std::begin(kMarkRanges) && c <= std::prev(after)->last;
}

bool ShowsAsNothing(char32_t c) {
    const auto after = std::upper_bound(std::begin(kUnseenRanges), std::end(kUnseenRanges), c,
                                        [](char32_t x, const MarkRange& r) { return x < r.first; });
    return after != std::begin(kUnseenRanges) && c <= std::prev(after)->last;
}

} // namespace qinghe::codec
