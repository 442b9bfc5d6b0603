#include "generation/FindingWords.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>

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

std::size_t Count(double v) { return static_cast<std::size_t>(v); }

// "1 face turns over", "2 faces turn over".
std::string Counted(double n, const char* one, const char* many) {
    return Count(n) == 1 ? std::string(one) : fmt::format(fmt::runtime(many), Count(n));
}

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

// The mesh's edges that keep it from being closed.
std::string Edges(double open, double shared, double flipped) {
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

std::string Fault(const Finding& f) {
    const double* v = f.values;
    switch (f.code) {
        case FindingCode::OpenCylinder:
            return "the mesh is open (isCylinder: no end caps): " + Edges(v[0], 0, 0) +
                   ", so it encloses no volume until a slicer closes it";
        case FindingCode::NotClosed:
            return "the mesh is not a closed surface: " + Edges(v[0], v[1], v[2]) +
                   (v[3] != 0 ? " (where the tube meets itself)" : "") +
                   "; a slicer must repair it before it can slice it";
        case FindingCode::VolumeNotFinite: return "the mesh's volume is not a finite number: its coordinates overflow";
        case FindingCode::CrossesAxis:
            return fmt::format(
                "the tube reaches across the coil's axis, where its side beyond the axis sweeps backwards{}: its "
                "faces cannot all point outward and its volume ({:.6g}) does not measure the solid; a slicer must "
                "repair it",
                Count(v[0]) > 0 ? ", so its surface folds through itself (" + Crossings(v[0]) + ")" : std::string(),
                v[1]);
        case FindingCode::LiesFlat:
            return fmt::format(
                "the tube lies flat: {}the solid is on average {:.2g} of its wire's thickness (volume {:.6g}), next "
                "to nothing to print",
                std::isnan(v[2])
                    ? std::string()
                    : spyr_mesh::RowStepWords(v[2]) + ", too far for the faces between rows to follow the helix; ",
                v[0], v[1]);
        case FindingCode::TurnsPassThrough:
            return fmt::format(
                "consecutive turns pass through each other (pitch {:.6g}, wire diameter {:.6g}; {}): a slicer must "
                "merge them into one solid",
                v[0], v[1], Crossings(v[2]));
        case FindingCode::TurnsOverlap:
            return fmt::format(
                "consecutive turns overlap (pitch {:.6g}, wire diameter {:.6g}): their cross-sections in a plane "
                "through the axis overlap, though no faces were found to cross; a slicer must merge them into one "
                "solid",
                v[0], v[1]);
        case FindingCode::PassesThroughItself:
            return fmt::format("the surface passes through itself ({}{}): a slicer must merge the tube into one solid",
                               Crossings(v[0]),
                               std::isnan(v[1]) ? std::string() : fmt::format("; {:.3g} rows a turn", v[1]));
        case FindingCode::RowsTooFarApart:
            return fmt::format(
                "the rows are too far apart to follow the helix: {}, so the mesh makes {:.6g} turns{} where the "
                "settings ask for {:.6g}",
                spyr_mesh::RowStepWords(v[0]), v[1],
                std::isnan(v[2]) ? std::string() : fmt::format(" (pitch {:.6g})", v[2]), v[3]);
        default: return "";
    }
}

std::string Quoted(std::string_view s) { return "\xE2\x80\x9C" + std::string(s) + "\xE2\x80\x9D"; }

}  // namespace

const Vocabulary kPlainWords = {PlainScale, "coordinates as doubles"};

std::vector<Finding> Concerning(const std::vector<Finding>& findings, bool floats, bool doubles) {
    std::vector<Finding> kept;
    for (const Finding& f : findings) {
        const FindingKind kind = spyr_mesh::InfoOf(f.code).kind;
        if (!floats && (kind == FindingKind::FloatPrecision || f.code == FindingCode::FloatsSubnormal ||
                        f.code == FindingCode::ScaleTooLargeForFloats)) {
            continue;
        }
        if (!doubles && f.code == FindingCode::DoublesSubnormal) continue;
        kept.push_back(f);
    }
    return kept;
}

std::string RefusalWords(const std::vector<Finding>& findings, const Vocabulary& words) {
    for (const Finding& f : findings) {
        const std::string at = words.scale(f.values[0]);
        switch (f.code) {
            case FindingCode::ScaleTooLarge: return at + " is too large: coordinates would not be finite";
            case FindingCode::ScaleTooLargeForFloats:
                return at + " is too large for " + spyr_mesh::FloatFormatNames() +
                       ", which hold float coordinates: the largest would be " + N3(f.values[1]) + ", beyond " +
                       N3(f.values[2]);
            case FindingCode::VolumeTooLarge: return at + " is too large: the volume would not be finite as a double";
            default: break;
        }
    }
    return "";
}

std::string ScalePrecisionWords(const std::vector<Finding>& findings, const Vocabulary& words) {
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
            default: continue;
        }
        if (first == nullptr) first = &f;
        Join(lost, what, "; ");
    }
    if (first == nullptr) return "";
    return "at " + words.scale(first->values[0]) + " the largest coordinate is " + N3(first->values[1]) + ": " + lost;
}

std::string FloatLossWords(const std::vector<Finding>& findings) {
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
                    if (Count(e.now) == Count(e.was)) continue;
                    Join(why, Counted(e.now, e.one, e.many) + (before ? fmt::format(" ({} before)", Count(e.was)) : ""),
                         ", ");
                }
                if (before) {
                    Join(what, "its edges change: " + why, ", ");
                } else {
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
    return spyr_mesh::FloatFormatNames() + " hold floats, which lose what the mesh has: " + what;
}

std::string NumberWords(const std::vector<Finding>& findings, const Vocabulary& words) {
    std::string line = ScalePrecisionWords(findings, words);
    Join(line, FloatLossWords(findings), "; ");
    return line;
}

std::string ShapeWords(const std::vector<Finding>& findings) {
    const Finding* lost = nullptr;
    std::string out;
    for (const Finding& f : findings) {
        if (spyr_mesh::InfoOf(f.code).kind != FindingKind::Shape) continue;
        if (f.code == FindingCode::TubeLostInRounding) {
            lost = &f;
        } else if (f.code == FindingCode::NoFaces) {
            out = lost != nullptr ? "the mesh has no faces: " + LostInRounding(*lost) + "; there is nothing to print"
                                  : "the mesh has no faces (the tube has no width): there is nothing to print";
        } else if (f.code == FindingCode::ShapeInModelUnits) {
            if (!out.empty()) out += " (measured in model units)";
        } else {
            out = Fault(f);
            if (lost != nullptr) out = LostInRounding(*lost) + ": " + out;
        }
    }
    return out;
}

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
            if (note.key < 0 || note.key >= spyr::kSetupKeyCount) return "";
            const auto key = static_cast<spyr::SetupKey>(note.key);
            const std::string fallback = spyr::WriteKeyValue(key, note.values[0], separator);
            std::string message = std::string(spyr::kSetupKeys[note.key].name) + "=" + note.text +
                                  " cannot be read, so the plug-in takes the default " + fallback + ".";
            if (note.values[1] != 0) {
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
