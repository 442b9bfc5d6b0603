// One generation, as every host of ours makes it: the settings read once
// (bytes in memory, or a path), the plug-in handed a private copy of them,
// its record checked, then the mesh with its facts and findings. spyr, the
// C interface, the designer page and the Blender add-on all come through
// here; nothing above it reads a settings file or calls the plug-in.
#ifndef SPYR_GENERATION_GENERATION_H
#define SPYR_GENERATION_GENERATION_H

#include <memory>
#include <string>
#include <string_view>

#include "generation/SettingsOverlay.h"
#include "generation/SettingsReading.h"
#include "mesh/CoilMesh.h"
#include "settings/ShapeSettings.h"
#include "spyr.h"

namespace spyr_generation {

struct GenerationRequest {
    PluginExecHQ2Fn exec = nullptr;
    // The settings: the text itself when `fromText`, else the file at the
    // UTF-8 `path` ("" for the built-in defaults).
    bool fromText = false;
    std::string_view text;
    std::string_view path;
    // spyr's --set: put before every key of the settings' [Setup] section.
    Overrides overrides;
    // Millimetres per model unit; 0 for model units.
    double scale = 0;
    // The scale of the settings' own [Spyr] section instead, where it has a
    // readable one: read with the same bytes, never a second time.
    bool scaleFromFile = false;
};

enum class Outcome {
    Generated,
    UnreadableFile,  // the settings file exists but cannot be read (detail: why)
    PathNotUtf8,     // the plug-in takes UTF-16 paths
    TemporaryFile,   // the plug-in's private copy cannot be made (detail: why)
    PluginFailed,    // the plug-in left the record unwritten
    BrokenRecord,    // the record breaks the plug-in's contract (detail: how)
    Interrupted,     // the caller's interruption was seen before the plug-in ran
};

struct Generation {
    Outcome outcome = Outcome::Generated;
    std::string detail;
    std::string note;  // where the private copy went instead, and why; "" normally
    // The settings as the plug-in read them: with the decimal separator it
    // took, when the record shows it took another than this library's.
    SettingsReading settings;
    std::string separator;
    // The scale the mesh is made at: the request's, or the settings' own
    // (then `scaleFromFile`).
    double scale = 0;
    bool scaleFromFile = false;
    // Set once generated.
    std::unique_ptr<SpyrPassRecord> record;
    spyr_mesh::CoilMesh coil;
};

// Called between the steps; true stops the generation (Interrupted) before
// the plug-in is called. Null: never.
using Interruption = bool (*)();

// Never throws but std::bad_alloc (nothing is left behind then). Calls for
// one plug-in run one at a time, whichever threads make them; the caller's
// floating-point environment is kept, and the work is done in the default
// one.
Generation Generate(const GenerationRequest& request, Interruption interrupted = nullptr);

}  // namespace spyr_generation

#endif
