/*
 * Computes the edit distance of two texts by splitting each into grapheme clusters with ICU and
 * passing the two lists to the vector template in the header.
 */
#include "hub/common/StringUtils.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace pelnor::speech::StringUtils {

namespace {

// The grapheme clusters of a UTF-8 text, each as its UTF-16 code units.
std::vector<icu::UnicodeString> characters(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<icu::UnicodeString> clusters;
    // Without a break iterator, single UTF-16 code units stand in for clusters, so an emoji
    // outside the basic plane counts as two or more.
    if (U_FAILURE(status)) {
        for (int32_t i = 0; i < unicode.length(); ++i) {
            clusters.emplace_back(unicode, i, 1);
        }
        return clusters;
    }
    breaks->setText(unicode);
    int32_t start = breaks->first();
    // Each pair of neighbouring boundaries encloses one cluster: "ab" has boundaries 0, 1 and 2,
    // giving two clusters. An empty text gives none.
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        clusters.emplace_back(unicode, start, end - start);
    }
    return clusters;
}

} // namespace

std::size_t levenshteinDistance(std::string_view a, std::string_view b) {
    return levenshteinDistance(characters(a), characters(b));
}

} // namespace pelnor::speech::StringUtils
