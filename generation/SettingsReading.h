// A settings file's bytes as the plug-in reads them, key by key, and what a
// user should be told about them: why a key, or every key, takes its
// default.
#ifndef SPYR_GENERATION_SETTINGSREADING_H
#define SPYR_GENERATION_SETTINGSREADING_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "mesh/Findings.h"
#include "settings/IniText.h"
#include "settings/SetupKeys.h"
#include "settings/ShapeSettings.h"

namespace spyr_generation {

struct KeyReading {
    bool found = false;
    bool readable = false;
    bool otherSeparator = false;  // not readable, but readable with the other of "." and ","
    std::string text;             // at most kShownText bytes, cut at a character ("…" marks a cut)
    double value = 0;             // what the plug-in takes: the default when not readable
};

constexpr std::size_t kShownText = 80;

// The scale in Spyr's own section ([Spyr] Scale, SpyrSection.h), which the
// plug-in never reads: a positive decimal number with the separator the keys
// are read with.
struct ScaleReading {
    bool found = false;
    bool readable = false;
    bool otherSeparator = false;  // not readable, but readable with the other of "." and ","
    std::string text;             // cut as a key's is
    double value = 0;             // millimetres per model unit; 0 when not readable
};

struct SettingsReading {
    bool missing = false;    // nothing at the path
    bool directory = false;  // the path is a directory
    std::size_t size = 0;
    spyr::IniEncoding encoding = spyr::IniEncoding::Utf8;
    bool invalidText = false;  // not valid in its encoding: read as empty
    KeyReading keys[spyr::kSetupKeyCount];
    ScaleReading scale;
    // What a plug-in reading with the same separator takes: its loader's
    // defaults, then each readable key.
    spyr::ShapeSettingsRecord handed{};
    // Of kind Settings, in the order a user reads them.
    std::vector<spyr_mesh::Finding> notes;
};

// `raw` are the file's bytes (none when `missing`), decimals read with
// `separator`.
SettingsReading ReadSettingsBytes(std::string_view raw, bool missing, bool directory, std::string_view separator);

// The path names a directory.
bool IsDirectory(const char* path);

const char* EncodingName(spyr::IniEncoding e);  // "UTF-16LE"
const char* EncodingCode(spyr::IniEncoding e);  // "utf-16le"

}  // namespace spyr_generation

#endif
