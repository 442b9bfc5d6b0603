/*
 * Turns lists of findings, each a code with numbers and sometimes a settings key or a text, into
 * English for the user. The public functions walk a list, pick the codes they know and join the
 * phrases that the helpers at the top write for single findings; an empty string means there is
 * nothing to say. The slots of a finding's values mean something different for each code, so the
 * wording here must agree with the code that fills them, and a NaN or zero slot often drops a
 * clause. Words that depend on the caller, such as how a scale is named, come from the Vocabulary.
 */
#include "generation/FindingWords.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "geometry/ARSet.h"
#include "mesh/OutputFormats.h"
#include "mesh/SpringFacts.h"
#include "settings/SetupKeys.h"
#include "settings/SetupText.h"

namespace spyr_generation {
namespace {

using spyr_mesh::Finding;
using spyr_mesh::FindingCode;
using spyr_mesh::FindingKind;

std::string PlainScale(double scale) { return "a scale of " + fmt::format("{:.3g}", scale); }

std::string N3(double v) { return fmt::format("{:.3g}", v); }

// Counts travel as doubles in a finding's values. The cast drops any fraction and needs a finite
// value that is not negative, as the conversion is undefined otherwise.
std::size_t Count(double v) { return static_cast<std::size_t>(v); }

// "1 face turns over", "2 faces turn over".
std::string Counted(double n, const char* one, const char* many) {
    // The singular is used as it stands, while the plural is a format string that needs one {} for
    // the number. Zero takes the plural: "0 faces turn over". The plural is a parameter, not a
    // constant the compiler can check, hence fmt::runtime.
    return Count(n) == 1 ? std::string(one) : fmt::format(fmt::runtime(many), Count(n));
}

// An empty phrase adds neither text nor separator, so callers can pass optional clauses without
// testing them. Joining "", "a" and "b" with "; " gives "a; b".
void Join(std::string& to, const std::string& what, const char* between) {
    if (what.empty()) return;
    if (!to.empty()) to += between;
    to += what;
}

std::string Crossings(double n) { return Counted(n, "1 pair of faces intersects", "{} pairs of faces intersect"); }

std::string LostInRounding(const Finding& f) {
    return fmt::format(
        "the tube ({:.3g} wide) is lost in the rounding of coordinates of {:.3g}, where a double holds steps of {:.3g}",
        f.values[0], f.values[1], f.values[2]);
}

// Lengths as the findings hold them: in millimetres where the shape was
// judged at a scale, else in model units, which need no word.
struct Lengths {
    // While this is false, numbers are written bare; ShapeWords then adds once, at the end of the
    // sentence, that they are in model units.
    bool mm = false;
    std::string operator()(double v) const { return fmt::format("{:.6g}", v) + (mm ? " mm" : ""); }
    std::string Volume(double v) const { return fmt::format("{:.6g}", v) + (mm ? " mm\xC2\xB3" : ""); }
};

// The mesh's edges that keep it from being closed.
std::string Edges(double open, double shared, double flipped) {
    // Kinds with a count of zero are left out, and the order is fixed: counts 2, 0 and 1 give "2
    // edges border a single face, 1 edge joins faces that disagree about outside". Three zeros
    // give an empty string.
    std::string what;
    if (Count(open) > 0)
        Join(what, Counted(open, "1 edge borders a single face", "{} edges border a single face"), ", ");
    if (Count(shared) > 0) {
        Join(what,
             Counted(shared, "1 edge is shared by more than two faces", "{} edges are shared by more than two faces"),
             ", ");
    }
    if (Count(flipped) > 0) {
        Join(what,
             Counted(flipped, "1 edge joins faces that disagree about outside",
                     "{} edges join faces that disagree about outside"),
             ", ");
    }
    return what;
}

// What is wrong, and the change that mends it.
struct Said {
    // Both stay empty for a code that Fault does not know, and ShapeWords takes an empty mend as
    // having no advice to give.
    std::string what, mend;
};

// The resolutions named here trade points round the tube for rows along it: 16 by 64, 8 by 128 and
// 4 by 256 cells are 1024 each. The text is shared by several faults and must still read well when
// more is appended to it.
const char* kMoreRows =
    "choose a resolution with more rows (CoilAR 4, 5 or 6: 17 \xC3\x97 65, 9 \xC3\x97 129, 5 \xC3\x97 257) or fewer "
    "turns (TotalCoils)";
const char* kTurnsApart =
    "lower the turns (TotalCoils) or raise the free height (ZPosTop, ZPosBtm) until the pitch is "
    "more than the wire diameter";

// Gives one shape finding its description and its advice. Codes that ShapeWords words itself, such
// as NoFaces, are not handled here and would come back empty.
Said Fault(const Finding& f) {
    const double* v = f.values;
    // A positive length scale means the finding's lengths are in millimetres, so mm(...) adds the
    // unit; otherwise it writes the number alone.
    const Lengths mm{spyr_mesh::LengthScale(f) > 0};
    switch (f.code) {
        case FindingCode::OpenCylinder:
            return {"the mesh is open (isCylinder: no end caps): " + Edges(v[0], 0, 0) +
                        ", so it encloses no volume until a slicer closes it",
                    "set isCylinder to 0 for end caps"};
        case FindingCode::NotClosed:
            // The slot v[3] tells whether the tube meets itself. It picks both the bracketed cause
            // and the advice, so the two must change together: turns further apart in that case,
            // another resolution or a wider wire in the other.
            return {"the mesh is not a closed surface: " + Edges(v[0], v[1], v[2]) +
                        (v[3] != 0 ? " (where the tube meets itself)" : "") +
                        "; a slicer must repair it before it can slice it",
                    v[3] != 0 ? "keep the tube from meeting itself: " + std::string(kTurnsApart)
                              : "choose another resolution (CoilAR) or a wider wire (WidthTop, WidthBtm)"};
        case FindingCode::VolumeNotFinite:
            return {"the mesh's volume is not a finite number: its coordinates overflow", "choose a smaller scale"};
        case FindingCode::CrossesAxis:
            // Two things are optional in this sentence: the fold clause appears when v[0] counts
            // at least one crossing pair, and the volume in v[1] takes its unit from the scale.
            return {fmt::format("the tube reaches across the coil's axis, where its side beyond the axis sweeps "
                                "backwards{}: its faces cannot all point outward and its volume ({}) does not "
                                "measure the solid; a slicer must repair it",
                                Count(v[0]) > 0 ? ", so its surface folds through itself (" + Crossings(v[0]) + ")"
                                                : std::string(),
                                mm.Volume(v[1])),
                    "make the coil's mean diameter at least its wire's (DemtTop at least WidthTop, DemtBtm at least "
                    "WidthBtm)"};
        case FindingCode::LiesFlat:
            // A NaN in v[2] means there is no row step to blame. The sentence then goes straight
            // to the flat solid and the advice lists the settings that give a coil its body; with
            // a row step, the step is named first and the advice is more rows.
            return {fmt::format("the tube lies flat: {}the solid is next to nothing to print, on average {:.2g} of "
                                "its wire's thickness (volume {})",
                                std::isnan(v[2]) ? std::string()
                                                 : spyr_mesh::RowStepWords(v[2]) +
                                                       ", too far for the faces between rows to follow the helix; ",
                                v[0], mm.Volume(v[1])),
                    std::isnan(v[2]) ? "give the coil turns (TotalCoils), a direction (Clockwize 1 or -1), a height "
                                       "(ZPosTop, ZPosBtm) and a wire (WidthTop, WidthBtm)"
                                     : kMoreRows};
        case FindingCode::TurnsPassThrough:
            return {"consecutive turns pass through each other (pitch " + mm(v[0]) + ", wire diameter " + mm(v[1]) +
                        "; " + Crossings(v[2]) + "): a slicer must merge them into one solid",
                    kTurnsApart};
        case FindingCode::TurnsOverlap:
            return {"consecutive turns overlap (pitch " + mm(v[0]) + ", wire diameter " + mm(v[1]) +
                        "): their cross-sections in a plane through the axis overlap, though no faces were found to "
                        "cross; a slicer must merge them into one solid",
                    kTurnsApart};
        case FindingCode::PassesThroughItself:
            // The rows a turn in v[1] are left out when NaN, together with the semicolon before
            // them, so the brackets close right after the crossings.
            return {fmt::format("the surface passes through itself ({}{}): a slicer must merge the tube into one solid",
                                Crossings(v[0]),
                                std::isnan(v[1]) ? std::string() : fmt::format("; {:.3g} rows a turn", v[1])),
                    std::string(kMoreRows) + ", or keep the turns further apart"};
        case FindingCode::RowsTooFarApart:
            // The slots are out of reading order: v[0] is the row step, v[1] the turns the mesh
            // makes, v[2] its pitch or NaN for none, and v[3] the turns the settings ask for.
            return {fmt::format("the rows are too far apart to follow the helix: {}, so the mesh makes {:.6g} turns{} "
                                "where the settings ask for {:.6g}",
                                spyr_mesh::RowStepWords(v[0]), v[1],
                                std::isnan(v[2]) ? std::string() : " (pitch " + mm(v[2]) + ")", v[3]),
                    kMoreRows};
        case FindingCode::TubePinches:
            // The place of the pinch is a fraction of the way down, turned into a percentage here:
            // 0.25 reads "25%".
            return {fmt::format("the tube pinches to nothing {:.3g}% of the way down, where its width passes through "
                                "zero (its wire is {} at the top, {} at the bottom)",
                                100 * v[0], mm(v[1]), mm(v[2])),
                    "make WidthTop and WidthBtm both positive"};
        case FindingCode::SeveralParts:
            return {fmt::format("the mesh is {} separate parts{}, which a slicer prints as so many objects",
                                Count(v[0]), v[1] != 0 ? " (the tube pinches)" : ""),
                    "keep the wire's width above zero from end to end (WidthTop, WidthBtm)"};
        default: return {};
    }
}

// Mesh formats that keep coordinates as doubles: "OBJ".
std::string DoubleFormatNames() {
    // Names are raised to capitals by ASCII arithmetic, without regard to the locale. Several
    // names would be joined with "or", but the sentences that use the result go on with "which
    // holds doubles", which is worded for one.
    std::string names;
    for (const spyr_mesh::OutputFormatSpec& f : spyr_mesh::kOutputFormats) {
        if (f.floats || !f.mesh) continue;
        if (!names.empty()) names += " or ";
        for (const char c : f.name) names += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return names;
}

// A key's value as the file writes it: TotalCoils in tenths.
std::string KeyText(int key, double value, std::string_view separator) {
    // A key outside the table gives the plain number. Callers pass -1 on purpose for widths and
    // limits that are not the value of the finding's own key.
    if (key < 0 || key >= spyr::kSetupKeyCount) return fmt::format("{:.6g}", value);
    if (spyr::kSetupKeys[key].form == spyr::ValueForm::Decimal) {
        // Decimal keys are stored as tenths, so 3.5 turns are handed on as 35. Should WriteDecimal
        // give no text, the number is still written, though with a point whatever the separator.
        const std::string text = spyr::WriteDecimal(value * 10, separator);
        return text.empty() ? fmt::format("{:.6g}", value * 10) : text;
    }
    // The other keys are whole numbers; the cast drops any fraction and needs a value within the
    // range of long long.
    return fmt::format("{}", static_cast<long long>(value));
}

std::string KeyName(int key) {
    return key >= 0 && key < spyr::kSetupKeyCount ? std::string(spyr::kSetupKeys[key].name) : std::string();
}

// Words one setting that the plug-in reads differently from what the file says. In most cases v[0]
// is the value as given and v[1] the value used instead. Numbers for a key go through KeyText with
// the file's separator, so that the user can type them back as shown.
std::string Taken(const Finding& f, std::string_view separator) {
    const double* v = f.values;
    const std::string key = KeyName(f.key);
    switch (f.code) {
        case FindingCode::DiameterClamped: {
            const bool top = f.key == spyr::kDemtTop;
            std::string mm;
            // The diameters in millimetres are optional: a NaN in v[3] drops the clause. v[4] is
            // the diameter used and v[3] the one asked for, hence the reversed order.
            if (!std::isnan(v[3])) mm = fmt::format(" (a mean coil diameter of {:.4g} mm, not {:.4g} mm)", v[4], v[3]);
            // The limit is 254 less the wire's width at the same end, so a WidthTop of 40 leaves
            // DemtTop at most 214. The advice repeats v[1], the value already in use, as the
            // largest that passes unchanged.
            return fmt::format(
                "{} {} is taken as {}{}, the most its wire leaves room for (254 - {} {}): set {} to {} or less, "
                "or make the wire thinner",
                key, KeyText(f.key, v[0], separator), KeyText(f.key, v[1], separator), mm,
                top ? "WidthTop" : "WidthBtm", KeyText(-1, v[2], separator), key, KeyText(f.key, v[1], separator));
        }
        case FindingCode::HeightClamped: {
            const bool top = f.key == spyr::kZPosTop;
            // In the default rounding mode nearbyint takes ties to the even number: a width of 5
            // gives 2 and the range 2 to 253, a width of 7 gives 4 and the range 4 to 251.
            const double half = std::nearbyint(v[2] / 2);
            // Positions grow downwards, so a larger value in use means the end has moved lower.
            // The direction comes from this comparison, and the sign of the distance in v[3] is
            // dropped below.
            const std::string lower = v[1] > v[0] ? "lower" : "higher";
            const std::string moved =
                std::isnan(v[3]) ? std::string() : fmt::format(", {:.4g} mm {}", std::fabs(v[3]), lower);
            return fmt::format(
                "{} {} is taken as {}{}, so that the wire ({} {}) stays inside: set {} between {} and {}", key,
                KeyText(f.key, v[0], separator), KeyText(f.key, v[1], separator), moved, top ? "WidthTop" : "WidthBtm",
                KeyText(-1, v[2], separator), key, KeyText(-1, half, separator), KeyText(-1, 255 - half, separator));
        }
        case FindingCode::NegativeTurns:
            // v[1] is the positive amount that replaces the negative one. It appears twice: as a
            // plain number with its unit, and as the file writes it, in tenths. A nonzero v[2]
            // means the amount is rows a turn and not turns.
            return fmt::format(
                "TotalCoils {} winds the coil the other way round ({} {}): to ask for it plainly, set TotalCoils to {} "
                "and Clockwize to -1 (the same coil, turned half a turn)",
                KeyText(spyr::kTotalCoils, v[0], separator), fmt::format("{:.6g}", v[1]),
                v[2] != 0 ? "rows a turn" : (v[1] == 1 ? "turn" : "turns"),
                KeyText(spyr::kTotalCoils, v[1], separator));
        case FindingCode::ValueTakenAs: {
            // Holds the value used, to which each branch adds what that value means, and the
            // advice that follows the colon.
            std::string as = KeyText(f.key, v[1], separator), why;
            if (f.key == spyr::kCoilAR) {
                as += " (33 \xC3\x97 33)";
                why = "set CoilAR to 0 to 6";
            } else if (f.key == spyr::kShapeNum) {
                as += v[1] == 0 ? " (a circle)" : " (an octagon)";
                why = "set ShapeNum to 0 (a circle) up to 6 (an octagon)";
            } else {
                // Any key that is neither CoilAR, ShapeNum nor a width gets the wording for the
                // coil, so a new key reported under this code needs a branch of its own if half a
                // turn is not what happens to it.
                const bool width = f.key == spyr::kWidthTop || f.key == spyr::kWidthBtm;
                as += width ? ", the wire turned half a turn" : ", the coil turned half a turn";
                why = "set " + key + " to " + KeyText(f.key, v[1], separator);
            }
            return key + " " + KeyText(f.key, v[0], separator) + " is taken as " + as + ": " + why;
        }
        case FindingCode::HelixCoarse: {
            const std::string rows = fmt::format("{:.3g}", v[0]);
            std::string mend;
            // The advice is chosen in order: a CoilAR of zero or more in v[3] is a resolution
            // worth changing to, with its rows a turn in v[4]; failing that, a nonzero v[5] means
            // ShapeArranged; failing both, fewer turns remain.
            if (v[3] >= 0) {
                int32_t nu = 0, nv = 0;
                const auto ar = static_cast<int32_t>(v[3]);
                // The point counts come from ARSet and not from the finding, so the text agrees
                // with the resolution the generator uses for that CoilAR.
                spyr::ARSet(ar, nu, nv);
                mend = fmt::format("choose CoilAR {} ({} \xC3\x97 {}, {:.3g} rows a turn) or fewer turns", ar, nu, nv,
                                   v[4]);
            } else if (v[5] != 0) {
                // With ShapeArranged, TotalCoils itself sets the rows a turn, so the threshold in
                // v[2] can be given as its value. KeyText turns it into tenths: 8 rows a turn are
                // written from 80.
                mend = fmt::format("raise TotalCoils, the rows a turn with ShapeArranged, to {} or more",
                                   KeyText(spyr::kTotalCoils, v[2], separator));
            } else {
                mend = "choose fewer turns (TotalCoils)";
            }
            return fmt::format(
                "the helix is drawn with {} rows a turn, fewer than {:.3g}, so its turns show as "
                "polygons: {}",
                rows, v[2], mend);
        }
        default: return "";
    }
}

std::string Quoted(std::string_view s) { return "\xE2\x80\x9C" + std::string(s) + "\xE2\x80\x9D"; }

}  // namespace

// Supplies the scale wording and the name for double coordinates, but no otherSeparator, which
// SettingsNoteWords puts in its advice on separators.
const Vocabulary kPlainWords = {PlainScale, "coordinates as doubles"};

// Copies the findings that matter to a caller who uses float formats, double coordinates or both.
// The order is kept, because RefusalWords takes the first match and ShapeWords needs a cause ahead
// of its effect.
std::vector<Finding> Concerning(const std::vector<Finding>& findings, bool floats, bool doubles) {
    std::vector<Finding> kept;
    for (const Finding& f : findings) {
        const FindingKind kind = spyr_mesh::InfoOf(f.code).kind;
        // Two codes are tested by name besides the whole FloatPrecision kind. Without float
        // formats, all of these say nothing useful to the caller.
        if (!floats && (kind == FindingKind::FloatPrecision || f.code == FindingCode::FloatsSubnormal ||
                        f.code == FindingCode::ScaleTooLargeForFloats)) {
            continue;
        }
        if (!doubles && f.code == FindingCode::DoublesSubnormal) continue;
        kept.push_back(f);
    }
    return kept;
}

// Gives the reason why a scale cannot be used, or an empty string if nothing stands in the way.
// The first refusing finding in the list decides and later ones are not mentioned.
std::string RefusalWords(const std::vector<Finding>& findings, const Vocabulary& words) {
    for (const Finding& f : findings) {
        // This runs before the code is looked at, so words.scale is also called with first values
        // that are not scales, such as counts or NaN, and must cope with them.
        const std::string at = words.scale(f.values[0]);
        switch (f.code) {
            case FindingCode::ScaleTooLarge:
                return at + " is too large: coordinates would not be finite; choose a smaller scale";
            case FindingCode::ScaleTooLargeForFloats:
                // Coordinates grow in proportion to the scale, so the largest usable one is the
                // scale times limit over largest: at scale 10 with a largest coordinate of 6.8e38
                // and a limit of 3.4e38, the advice is 5.
                return at + " is too large for " + spyr_mesh::FloatFormatNames() +
                       ", which hold float coordinates: the largest would be " + N3(f.values[1]) + ", beyond " +
                       N3(f.values[2]) + "; choose at most " + words.scale(f.values[0] * (f.values[2] / f.values[1])) +
                       " for them, or write " + DoubleFormatNames() + ", which holds doubles";
            case FindingCode::VolumeTooLarge:
                return at + " is too large: the volume would not be finite as a double; choose a smaller scale";
            default: break;
        }
    }
    return "";
}

std::string ScalePrecisionWords(const std::vector<Finding>& findings, const Vocabulary& words) {
    // Gathers what is lost at a very small scale. The first matching finding supplies the scale
    // and the largest coordinate for the whole sentence, so the findings in one list must come
    // from the same scale.
    std::string lost;
    const Finding* first = nullptr;
    for (const Finding& f : findings) {
        std::string what;
        switch (f.code) {
            case FindingCode::FloatsSubnormal:
                what = spyr_mesh::FloatFormatNames() + " coordinates (float) lose precision or read 0";
                break;
            case FindingCode::DoublesSubnormal: what = std::string(words.doubles) + " lose precision"; break;
            case FindingCode::VolumeSubnormal:
                what = "the volume falls below the smallest double and reads " + N3(f.values[2]);
                break;
            // Inside the switch, continue moves on to the next finding, so an unrelated code can
            // neither become the first nor add an empty phrase.
            default: continue;
        }
        if (first == nullptr) first = &f;
        Join(lost, what, "; ");
    }
    if (first == nullptr) return "";
    // The mend: the scale at which the coordinates are normal numbers again.
    const double scale = first->values[0], largest = first->values[1];
    // Holds the smallest normal number that the largest coordinate should reach. If floats and
    // doubles both suffer, the float limit wins, being far larger. It stays 0 when the volume
    // alone is affected, as its limit says nothing about coordinates.
    double least = 0;
    for (const Finding& f : findings) {
        if (f.code == FindingCode::FloatsSubnormal) least = std::max(least, double{std::numeric_limits<float>::min()});
        if (f.code == FindingCode::DoublesSubnormal) least = std::max(least, std::numeric_limits<double>::min());
    }
    // Works in proportion: at scale 1e-40 with a largest coordinate of 1e-39 and a least of
    // 1.18e-38, the advice is 1.18e-39. A largest of 0 would mean dividing by zero, so it gets the
    // general advice.
    const std::string mend = least > 0 && largest > 0 ? "; choose at least " + words.scale(scale * (least / largest))
                                                      : "; choose a larger scale";
    return "at " + words.scale(scale) + " the largest coordinate is " + N3(largest) + ": " + lost + mend;
}

std::string FloatLossWords(const std::vector<Finding>& findings) {
    // Phrases are added in the order of the findings. If none concerns floats this stays empty and
    // so does the result, which lets NumberWords join it without a test.
    std::string what;
    for (const Finding& f : findings) {
        const double* v = f.values;
        switch (f.code) {
            case FindingCode::FloatFacesCollapse:
                Join(what, Counted(v[0], "1 face collapses to a line", "{} faces collapse to lines"), ", ");
                break;
            case FindingCode::FloatFacesTurnOver:
                Join(what, Counted(v[0], "1 face turns over", "{} faces turn over"), ", ");
                break;
            case FindingCode::FloatNotClosed:
            case FindingCode::FloatEdgesChange: {
                // Each kind of edge that changed; how many there were, where
                // the mesh had such edges before.
                const bool before = f.code == FindingCode::FloatEdgesChange;
                // The six slots are three pairs of counts, before and after rounding to floats, in
                // the order that Edges uses for its three kinds.
                const struct {
                    double was, now;
                    const char *one, *many;
                } edges[] = {
                    {v[0], v[1], "1 edge borders a single face", "{} edges border a single face"},
                    {v[2], v[3], "1 edge is shared by more than two faces",
                     "{} edges are shared by more than two faces"},
                    {v[4], v[5], "1 edge joins faces that disagree about outside",
                     "{} edges join faces that disagree about outside"},
                };
                std::string why;
                for (const auto& e : edges) {
                    // A kind whose count did not change is not blamed on the floats. For
                    // FloatEdgesChange, counts of 4 and then 6 open edges give "6 edges border a
                    // single face (4 before)".
                    if (Count(e.now) == Count(e.was)) continue;
                    Join(why, Counted(e.now, e.one, e.many) + (before ? fmt::format(" ({} before)", Count(e.was)) : ""),
                         ", ");
                }
                if (before) {
                    Join(what, "its edges change: " + why, ", ");
                } else {
                    // The brackets go too when no count differs, so the sentence never shows an
                    // empty pair.
                    Join(what, "the surface is no longer closed" + (why.empty() ? std::string() : " (" + why + ")"),
                         ", ");
                }
                break;
            }
            case FindingCode::FloatVolumeChange:
                Join(what, fmt::format("the volume becomes {:.6g} instead of {:.6g}", v[0], v[1]), ", ");
                break;
            default: break;
        }
    }
    if (what.empty()) return "";
    return spyr_mesh::FloatFormatNames() + " hold floats, which lose what the mesh has: " + what + "; write " +
           DoubleFormatNames() + ", which holds doubles, to keep it";
}

// Puts the loss due to the scale ahead of the loss due to floats. Either may be empty, and with
// both empty the line is empty as well.
std::string NumberWords(const std::vector<Finding>& findings, const Vocabulary& words) {
    std::string line = ScalePrecisionWords(findings, words);
    Join(line, FloatLossWords(findings), "; ");
    return line;
}

std::string ShapeWords(const std::vector<Finding>& findings) {
    // Remembers a tube lost in rounding as the cause of a later finding. It yields no text by
    // itself and must come before that finding in the list to be mentioned.
    const Finding* lost = nullptr;
    // Looked up over the whole list first, so this finding may stand anywhere, unlike the one for
    // rounding.
    const bool modelUnits = spyr_mesh::Find(findings, FindingCode::ShapeInModelUnits) != nullptr;
    // The fault, the pinch and the parts, each what it is; one mend, the
    // pinch's where the tube pinches, since it causes the others.
    Said fault, pinch, parts;
    for (const Finding& f : findings) {
        if (spyr_mesh::InfoOf(f.code).kind != FindingKind::Shape) continue;
        if (f.code == FindingCode::TubeLostInRounding) {
            lost = &f;
        } else if (f.code == FindingCode::NoFaces) {
            // A mesh without faces has one of three causes, tried in this order: the tube vanished
            // in rounding; it has a width (values[0] above 0) but its rows coincide; or it has no
            // width. Each has its own advice.
            if (lost != nullptr) {
                fault = Said{"the mesh has no faces: " + LostInRounding(*lost) + "; there is nothing to print",
                             "make the wire wider against the coil (WidthTop, WidthBtm)"};
            } else if (f.values[0] > 0) {
                fault = Said{
                    "the mesh has no faces (each row lies on the last: no turn and no height between them): "
                    "there is nothing to print",
                    "give the coil turns (TotalCoils) or a height (ZPosTop, ZPosBtm)"};
            } else {
                fault = Said{"the mesh has no faces (the tube has no width): there is nothing to print",
                             "give the wire a width (WidthTop, WidthBtm)"};
            }
        } else if (f.code == FindingCode::ShapeInModelUnits) {
            continue;
        } else if (f.code == FindingCode::TubePinches) {
            pinch = Fault(f);
        } else if (f.code == FindingCode::SeveralParts) {
            parts = Fault(f);
        } else {
            // There is room for one fault, so a later finding that reaches this branch replaces an
            // earlier one. The rounding cause goes in front and the note on units behind, which
            // keeps the finding's own wording whole.
            fault = Fault(f);
            if (lost != nullptr) fault.what = LostInRounding(*lost) + ": " + fault.what;
            if (modelUnits) fault.what += " (measured in model units)";
        }
    }
    std::string out;
    Join(out, pinch.what, "; ");
    Join(out, fault.what, "; ");
    Join(out, parts.what, "; ");
    // The first advice that is not empty wins: pinch, then fault, then parts. A pinched tube in
    // two parts is described by both phrases but gets the one mend, to make both widths positive.
    const std::string& mend = !pinch.mend.empty() ? pinch.mend : !fault.mend.empty() ? fault.mend : parts.mend;
    if (!mend.empty()) out += "; to mend it, " + mend;
    return out;
}

std::string TakenWords(const std::vector<Finding>& findings, std::string_view separator) {
    std::string out;
    for (const Finding& f : findings) {
        // A finding of this kind that Taken has no words for gives an empty string, which Join
        // passes over.
        if (spyr_mesh::InfoOf(f.code).kind == FindingKind::Taken) Join(out, Taken(f, separator), "; ");
    }
    return out;
}

// Words one note about the settings file as full sentences ending in a full stop, where the
// functions above return clauses to be joined. The separator is the one the values were read with.
std::string SettingsNoteWords(const Finding& note, std::string_view separator, const Vocabulary& words) {
    switch (note.code) {
        case FindingCode::Directory:
            return "The path is a directory, not a settings file: every key takes its default.";
        case FindingCode::NoFile: return "There is no settings file at this path: every key takes its default.";
        case FindingCode::Empty: return "The file is empty: every key takes its default.";
        case FindingCode::InvalidText:
            return "The file is not valid " + note.text +
                   " text, so the plug-in reads it as empty: every key takes its default.";
        case FindingCode::NoSetupKeys:
            return "The file has no [Setup] section with any of the fourteen keys: every key takes its default.";
        case FindingCode::UnreadableValue: {
            // The key indexes kSetupKeys below, so a note without a valid key yields nothing.
            if (note.key < 0 || note.key >= spyr::kSetupKeyCount) return "";
            const auto key = static_cast<spyr::SetupKey>(note.key);
            // The default is written in the file's own form, with the separator in use, so it
            // reads like the entry it replaces.
            const std::string fallback = spyr::WriteKeyValue(key, note.values[0], separator);
            std::string message = std::string(spyr::kSetupKeys[note.key].name) + "=" + note.text +
                                  " cannot be read, so the plug-in takes the default " + fallback + ".";
            // A nonzero values[1] means the text would have parsed with the other separator. That
            // one is named: a point if a comma is in use, a comma otherwise.
            if (note.values[1] != 0) {
                message += " It reads as a number with " + Quoted(separator == "," ? "." : ",") +
                           " as the decimal separator: if the file was written for such a locale, " +
                           words.otherSeparator + ".";
            }
            return message;
        }
        case FindingCode::UnreadableScale: {
            std::string message = "Scale=" + note.text +
                                  " in [Spyr] cannot be read: a scale is a positive number of millimetres per model "
                                  "unit, so the file gives none.";
            // The same hint as for a key's value, but its flag is in values[0], since a scale has
            // no default to carry there.
            if (note.values[0] != 0) {
                message += " It reads as a number with " + Quoted(separator == "," ? "." : ",") +
                           " as the decimal separator: if the file was written for such a locale, " +
                           words.otherSeparator + ".";
            }
            return message;
        }
        case FindingCode::PluginSeparator:
            return "The plug-in reads decimals with " + Quoted(note.text) +
                   ", not with the separator given here: the coil and its facts are what the plug-in read.";
        case FindingCode::RecordNotSettings:
            return "The plug-in's coil is not the one these settings describe: the spring's facts are what the mesh "
                   "alone shows.";
        default: return "";
    }
}

}  // namespace spyr_generation
