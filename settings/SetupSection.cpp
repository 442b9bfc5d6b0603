#include "settings/SetupSection.h"

#include "settings/IniLines.h"

namespace spyr {
namespace {

// Moves `lines` past the first "Setup" header; false when there is none.
bool SkipToSetup(IniLineReader& lines, IniLine& header) {
    TextView name;
    while (lines.Next(header)) {
        if (IsSectionHeader(header.text, name) && SameName(name, kSetupSection)) return true;
    }
    return false;
}

// The key `name` names, or -1.
int SetupKeyOf(TextView name) {
    for (int k = 0; k < kSetupKeyCount; ++k) {
        if (SameName(name, kSetupKeys[k].name)) return k;
    }
    return -1;
}

}  // namespace

void ReadSetupValues(TextView text, SetupValues& values) {
    for (int k = 0; k < kSetupKeyCount; ++k) {
        values.text[k] = {};
        values.found[k] = false;
    }
    IniLineReader lines(text);
    IniLine line;
    if (!SkipToSetup(lines, line)) return;
    TextView name, key, value;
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

size_t SetupHeaderEnd(TextView text) {
    IniLineReader lines(text);
    IniLine header;
    return SkipToSetup(lines, header) ? header.end : TextView::npos;
}

}  // namespace spyr
