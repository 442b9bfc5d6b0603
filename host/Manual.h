// spyr's manual: the one source of its --help text, its man page and its
// bash completion. The options and the output formats come from the
// parser's tables (Options.h), the keys from the library's key table and
// their captions.
#ifndef SPYR_HOST_MANUAL_H
#define SPYR_HOST_MANUAL_H

#include <string>
#include <string_view>

#include "host/Options.h"
#include "settings/SetupKeys.h"

namespace spyr_host {

struct ExitStatusDoc {
    int status;
    std::string_view text;
};

struct ExampleDoc {
    std::string_view command;
    std::string_view text;
};

inline constexpr std::string_view kSummary = "generate a coil with the libSpyr plug-in and export it";

inline constexpr std::string_view kSettingsArgument = "SETTINGS.ini";

inline constexpr std::string_view kSettingsText =
    "the settings file, read exactly as the plug-in reads it (its first [Setup] section); without one, or "
    "with no file at that path, the built-in defaults";

// The description, a paragraph each.
inline constexpr std::string_view kDescriptionAbout =
    "spyr loads the libSpyr plug-in exactly as a host application does, has it generate a coil from a "
    "settings file, and writes the coil as meshes or a picture.";
inline constexpr std::string_view kDescriptionMeshes =
    "The meshes weld coincident grid points, drop the faces that collapse and turn every face outward. The "
    "usual capped coil is a closed mesh with a positive volume that does not intersect itself, ready for a "
    "slicer. Settings can ask for shapes that are not (an open cylinder, a tube of no width, a coil that lies "
    "flat, turns that pass through each other, a tube across the axis, more turns than its rows can draw); "
    "spyr writes them as asked and prints one warning line saying what is wrong with the mesh. Another says "
    "what the float coordinates of STL, PLY and 3MF lose of the mesh: faces, closure or volume.";
inline constexpr std::string_view kDescriptionOutputs =
    "Outputs are all or nothing: each is written to a temporary file beside its target and renamed into place "
    "only when all are complete. A file replaced keeps its mode and, where the user may set them, its owner and "
    "group; a symbolic link is followed and the file it names replaced, the link kept; other hard links to the "
    "file keep the earlier contents, and a note says so; a file the user may not write is not replaced. A FIFO, "
    "a character device or standard output is "
    "written straight through, before any file is put in place. An output that is the settings file, or one "
    "named twice, is a usage error, and nothing is written.";
inline constexpr std::string_view kDescriptionSignals =
    "Every signal whose default would end spyr (SIGKILL and a crash apart) is caught: before the renames begin, "
    "every temporary file goes, the settings' private copy in TMPDIR too, every target stays as it was and spyr "
    "ends by the signal (status 128 plus its number in the shell); once they have begun they are finished, and "
    "the status is 0. A file-size limit is a write error, status 2.";
inline constexpr std::string_view kDescriptionNotes =
    "Where the plug-in's rules make a key, or every key, take its default (text not valid in its encoding, no "
    "[Setup] section with a key, a value that cannot be read, a --set key that is none of the fourteen), a note "
    "on stderr says why, and the status stays 0. Every message is one line of UTF-8: other bytes and control "
    "characters in it are written as \\xHH, a line break as \\n.";
// The first paragraph is the one --help shows.
inline constexpr std::string_view kDescription[] = {kDescriptionAbout, kDescriptionMeshes, kDescriptionOutputs,
                                                    kDescriptionSignals, kDescriptionNotes};

// How the options are written, after their list.
inline constexpr std::string_view kOptionForms =
    "A long option also takes its argument after an equals sign (--scale=10). After --, a word is the settings "
    "file even if it begins with - (spyr -- -o.ini).";

inline constexpr std::string_view kKeysIntro =
    "Keys of section [Setup] (any case) with their defaults; an unreadable value counts as absent:";

inline constexpr ExitStatusDoc kExitStatusDocs[] = {
    {0, "success"},
    {1,
     "the plug-in or one of its entry points is missing, the plug-in broke its contract (it left a record that is "
     "not a grid of finite points within the record's bounds) or made no coil, the settings file cannot be read, "
     "or memory ran out"},
    {2,
     "a usage error (a --set that is not UTF-8, a --scale at which numbers would not be finite, an output that is "
     "the settings file or is named twice among them), or an output, standard output, or the settings' private "
     "copy in TMPDIR, that cannot be written (a full disk, a file-size limit)"},
};

inline constexpr ExampleDoc kExampleDocs[] = {
    {"spyr --info", "print the facts of the coil of the built-in defaults"},
    {"spyr coil.ini -o coil.stl -o coil.svg", "write the coil of coil.ini as an STL mesh and as a picture"},
    {"spyr --set ShapeNum=2 --set CoilAR=1 --scale 10 -o square.stl",
     "a coil of square cross-section, 65 x 17 points, at 10 mm per model unit"},
};

// "spyr [SETTINGS.ini] [--set KEY=VALUE]... [-o FILE]..." from the options.
std::string Synopsis();

// An option's spellings and argument: "-o, --output FILE".
std::string OptionHeading(const OptionSpec& option);

// An option's text, with the output formats where they belong.
std::string OptionText(const OptionSpec& option);

// A key's default as "Name=value".
std::string KeyWithDefault(int key);

// A key's form and help: "integer: tube diameter at the bottom end".
std::string KeyText(spyr::SetupKey key);

// The text of --help, wrapped to 80 columns.
std::string HelpText();

}  // namespace spyr_host

#endif
