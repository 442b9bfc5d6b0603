// Findings in English, for a host that takes these words: each host names
// its own things (spyr's option for the scale, where doubles are written),
// so the words that differ come from the host's Vocabulary.
#ifndef SPYR_GENERATION_FINDINGWORDS_H
#define SPYR_GENERATION_FINDINGWORDS_H

#include <string>
#include <string_view>
#include <vector>

#include "mesh/Findings.h"

namespace spyr_generation {

struct Vocabulary {
    // The scale as the host's user gives it: "a scale of 10".
    std::string (*scale)(double scale);
    // What holds coordinates as doubles: "coordinates as doubles".
    const char* doubles;
    // How the user reads a file again with the other decimal separator.
    const char* otherSeparator = "choose that separator and read it again";
};

// Words that name no host's options.
extern const Vocabulary kPlainWords;

// The findings that concern what a host writes: without `floats` (no STL or
// PLY), what only floats lose; without `doubles`, what only doubles lose.
std::vector<spyr_mesh::Finding> Concerning(const std::vector<spyr_mesh::Finding>& findings, bool floats, bool doubles);

// The first refusal, in words; "" when there is none.
std::string RefusalWords(const std::vector<spyr_mesh::Finding>& findings, const Vocabulary& words);
// What the number types lose, in one line; "" when nothing.
std::string ScalePrecisionWords(const std::vector<spyr_mesh::Finding>& findings, const Vocabulary& words);
// What STL's and PLY's floats lose, in one line; "" when nothing.
std::string FloatLossWords(const std::vector<spyr_mesh::Finding>& findings);
// The number types' loss, then the floats', in one line.
std::string NumberWords(const std::vector<spyr_mesh::Finding>& findings, const Vocabulary& words);
// What is wrong with the solid and the change that mends it, in one line;
// "" when nothing. Lengths in millimetres where the findings were judged at
// a scale (their "scale"), else in model units, which need no word.
std::string ShapeWords(const std::vector<spyr_mesh::Finding>& findings);
// What the generator took otherwise than the settings read (a clamp, a
// value taken in another sense, a coarse helix) and how to ask for it
// plainly, in one line; decimals with `separator`; "" when nothing.
std::string TakenWords(const std::vector<spyr_mesh::Finding>& findings, std::string_view separator);
// A note about the settings, one sentence or two; decimals with `separator`.
std::string SettingsNoteWords(const spyr_mesh::Finding& note, std::string_view separator,
                              const Vocabulary& words = kPlainWords);

}  // namespace spyr_generation

#endif
