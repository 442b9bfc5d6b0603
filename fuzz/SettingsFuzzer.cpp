// Arbitrary bytes as a settings file: decoding, the INI table, look-ups and
// the three value forms, into the parameter record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/IniFile.h"
#include "settings/RegLoad.h"
#include "settings/ShapeSettings.h"
#include "settings/ValueForms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    spyr::IniFile ini;
    ini.Load(bytes);
    spyr::ShapeSettingsRecord s{};
    spyr::SetDefaultSettings(s);
    spyr::ApplySettings(ini, s);
    // A settings file can never make TotalCoils NaN or infinite.
    if (!std::isfinite(s.TotalCoils)) std::abort();

    // The value forms on the raw text, with both separators.
    std::int32_t i;
    bool b;
    double d;
    if (spyr::ParseFlag(bytes, b) != spyr::ParseInteger(bytes, i)) std::abort();
    for (const char* sep : {".", ","}) {
        if (spyr::ParseDecimal(bytes, sep, d) && !std::isfinite(d)) std::abort();
    }
    return 0;
}
