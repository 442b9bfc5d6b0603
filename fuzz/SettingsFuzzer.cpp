// Arbitrary bytes as a settings file: decoding, the line rules, the Setup
// section and the three value forms, into the parameter record; and the
// --set overlay's insertion point on the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/IniText.h"
#include "settings/RegLoad.h"
#include "settings/SetupSection.h"
#include "settings/ShapeSettings.h"
#include "settings/ValueForms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    spyr::ShapeSettingsRecord s{};
    spyr::SetDefaultSettings(s);
    spyr::ApplySettingsFile(bytes, ".", s);
    // A settings file can never make TotalCoils NaN or infinite.
    if (!std::isfinite(s.TotalCoils)) std::abort();

    // Every value found lies inside the text; the header end too.
    std::string scratch;
    const std::string_view text = spyr::DecodeIniText(bytes, scratch);
    spyr::SetupValues values;
    spyr::ReadSetupValues(text, values);
    for (int k = 0; k < spyr::kSetupKeyCount; ++k) {
        if (values.found[k] && (values.text[k].data() < text.data() ||
                                values.text[k].data() + values.text[k].size() > text.data() + text.size())) {
            std::abort();
        }
    }
    const std::size_t header = spyr::SetupHeaderEnd(text);
    if (header != std::string_view::npos && header > text.size()) std::abort();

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
