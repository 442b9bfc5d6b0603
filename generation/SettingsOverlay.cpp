/*
 * Inserts the overrides as KEY=VALUE lines, in their given order, directly after the [Setup]
 * header, or appends a section holding them.
 */
#include "generation/SettingsOverlay.h"

#include "settings/SetupSection.h"

namespace spyr_generation {

std::string ApplyOverrides(std::string_view text, const Overrides& overrides) {
    std::string lines;
    for (const auto& kv : overrides) lines += kv.first + "=" + kv.second + "\n";
    std::string out(text);
    const bool endsOpen = !out.empty() && out.back() != '\n' && out.back() != '\r';
    std::size_t at = spyr::SetupHeaderEnd(text);
    if (at == std::string_view::npos) {
        if (endsOpen) out += "\n";
        return out + "[Setup]\n" + lines;
    }
    // Without the line end the first override would join the header's own line; `at` then moves
    // past it.
    if (at == out.size() && endsOpen) {  // the header is the last line, without a line end
        out += "\n";
        at = out.size();
    }
    return out.insert(at, lines);
}

}  // namespace spyr_generation
