// The INI reader the settings loader relies on: open a file whole into a
// table, then typed look-ups with a default.
#ifndef SPYR_SETTINGS_INIFILE_H
#define SPYR_SETTINGS_INIFILE_H

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/IniTable.h"

namespace spyr {

// Turns raw file bytes into UTF-8 text. A byte-order mark picks the encoding
// (EF BB BF UTF-8, FF FE UTF-16LE, FE FF UTF-16BE) and is dropped; without one
// the bytes are UTF-8. Text that is not valid in its encoding gives an empty
// view: the whole file counts as empty. `scratch` holds transcoded text.
std::string_view DecodeIniText(std::string_view bytes, std::string& scratch);

class IniFile {
public:
    // Reads the file at the UTF-8 `path`. A missing file, an empty path or a
    // directory gives an empty table; false when the file exists but cannot
    // be opened or read.
    bool Open(const std::string& path);

    // Parses in-memory file bytes, as Open does after reading.
    void Load(std::string bytes);

    double ReadDecimal(std::string_view section, std::string_view key, double fallback) const;
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t fallback) const;
    bool ReadFlag(std::string_view section, std::string_view key, bool fallback) const;

private:
    std::string bytes_;
    std::string transcoded_;
    IniTable table_;
};

}  // namespace spyr

#endif
