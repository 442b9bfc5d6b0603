/*
 * Finds the scale entry in settings text, and writes a section that holds one. Both directions use
 * the same section and key constants, so what is written can be found again.
 */
#include "generation/SpyrSection.h"

#include <cmath>

#include "settings/IniLines.h"
#include "settings/SetupText.h"

namespace spyr_generation {

// Use `value` only after true: it is handed to SplitEntry for every entry tried in the section,
// whatever the key.
bool FindSpyrScale(std::string_view text, std::string_view& value) {
    spyr::IniLineReader lines(text);
    spyr::IniLine line;
    std::string_view name, key;
    bool inSpyr = false;
    while (lines.Next(line)) {
        if (spyr::IsSectionHeader(line.text, name)) {
            // Only the first section of the name is searched.
            if (inSpyr) return false;
            // Entries count only while this is true, so a Scale under [Setup] is passed over.
            inSpyr = spyr::SameName(name, kSpyrSection);
            continue;
        }
        if (inSpyr && spyr::SplitEntry(line.text, key, value) && spyr::SameName(key, kScaleKey)) return true;
    }
    return false;
}

std::string SpyrSectionText(double scale, std::string_view separator) {
    if (!(std::isfinite(scale) && scale > 0)) return {};
    const std::string number = spyr::WriteDecimal(scale, separator);
    if (number.empty()) return {};
    return "[" + std::string(kSpyrSection) + "]\n" + std::string(kScaleKey) + "=" + number + "\n";
}

}  // namespace spyr_generation
