#include "settings/SetupSection.h"

#include "settings/IniLines.h"

namespace spyr {
namespace {

// Moves `lines` past the first "Setup" header; false when there is none.
bool SkipToSetup(IniLineReader& lines, IniLine& header) {
    std::string_view name;
    while (lines.Next(header)) {
        if (IsSectionHeader(header.text, name) && SameName(name, kSetupSection)) return true;
    }
    return false;
}

// The key `name` names, or -1. The names are letters only, and a byte
// matches a lower-case letter with bit 5 set exactly when it is that letter
// in either case; lengths sort out most names at once.
int SetupKeyOf(std::string_view name) {
    static constexpr auto kLower = [] {
        struct Names {
            char text[kSetupKeyCount][18];
        } lower{};
        for (int k = 0; k < kSetupKeyCount; ++k) {
            for (std::size_t i = 0; i < kSetupKeyNames[k].size(); ++i) {
                const char c = kSetupKeyNames[k][i];
                lower.text[k][i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c;
            }
        }
        return lower;
    }();
    for (int k = 0; k < kSetupKeyCount; ++k) {
        if (kSetupKeyNames[k].size() != name.size()) continue;
        std::size_t i = 0;
        while (i < name.size() && (name[i] | 0x20) == kLower.text[k][i]) ++i;
        if (i == name.size()) return k;
    }
    return -1;
}

}  // namespace

void ReadSetupValues(std::string_view text, SetupValues& values) {
    for (int k = 0; k < kSetupKeyCount; ++k) {
        values.text[k] = {};
        values.found[k] = false;
    }
    IniLineReader lines(text);
    IniLine line;
    if (!SkipToSetup(lines, line)) return;
    std::string_view name, key, value;
    while (lines.Next(line)) {
        if (IsSectionHeader(line.text, name)) return;  // the first section of the name ends here
        if (!SplitEntry(line.text, key, value)) continue;
        const int k = SetupKeyOf(key);
        if (k >= 0 && !values.found[k]) {
            values.text[k] = value;
            values.found[k] = true;
        }
    }
}

std::size_t SetupHeaderEnd(std::string_view text) {
    IniLineReader lines(text);
    IniLine header;
    return SkipToSetup(lines, header) ? header.end : std::string_view::npos;
}

}  // namespace spyr
