/*
 * spyr_mesh.h - a Spyr host's side as plain C, for hosts that are not
 * written in C++: the designer page (WebAssembly) and the Blender add-on
 * (ctypes). It hands out the key table, reads settings files and values as
 * the plug-in does, calls the plug-in, and makes the welded mesh, its facts
 * and its files.
 *
 * Answers are JSON text, owned here and valid until the next call of the
 * same function; the mesh buffers and the export stay valid until the next
 * generation or export. One thread at a time.
 */
#ifndef SPYR_MESH_C_H
#define SPYR_MESH_C_H

#include <stdint.h>

#include "spyr.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define SPYR_MESH_API __declspec(dllexport)
#else
#define SPYR_MESH_API __attribute__((visibility("default")))
#endif

/* The project's version, "3.0.0". */
SPYR_MESH_API const char* spyr_version(void);

/* The fourteen keys of [Setup], in the loader's order:
 * [{"key","form","default","label","help","sliderMin","sliderMax"}, ...];
 * "form" is "decimal number", "integer" or "flag"; "default" is written as
 * the file writes it (TotalCoils in tenths). */
SPYR_MESH_API const char* spyr_key_table(void);

/* Reads `text` as key number `key` reads it, decimals with `separator`:
 * {"readable":true,"value":V,"name":N} or {"readable":false}. N names the
 * value where it has a name (CoilAR's grid, ShapeNum's cross-section), else
 * "". */
SPYR_MESH_API const char* spyr_read_value(int key, const char* text, const char* separator);

/* Reads `text` as the value of a line "Key=text" of [Setup], which is how
 * `spyr --set Key=text` gives it: trimmed as a line is, then as
 * spyr_read_value reads it. A line break in `text` makes it unreadable. */
SPYR_MESH_API const char* spyr_read_entry_value(int key, const char* text, const char* separator);

/* Key number `key`'s `value` (as spyr_read_value gives it) written as a
 * settings file writes it, decimals with `separator`: {"ok":true,"text":T}
 * or {"ok":false,"error":reason}. */
SPYR_MESH_API const char* spyr_value_text(int key, double value, const char* separator);

/* A number in the settings file's decimal form with `separator`, in the
 * fewest digits that read back to it: {"ok":true,"text":T} or
 * {"ok":false,"error":reason} when it is not finite. */
SPYR_MESH_API const char* spyr_decimal_text(double value, const char* separator);

/* Reads `text` as a scale, millimetres per model unit: a decimal number with
 * `separator`, positive and finite. {"readable":true,"value":V} or
 * {"readable":false}. */
SPYR_MESH_API const char* spyr_read_scale(const char* text, const char* separator);

/* Reads the settings file at `path` with the plug-in's reader, decimals with
 * `separator`: {"ok":true,"missing","size","encoding","invalidText","keys":
 * [{"key","found","text","readable","otherSeparator","value"}, ...],
 * "notes":[...]} where "value" is what the plug-in takes (the default when
 * not readable) and each note is a sentence for the user about a problem
 * (an empty or invalid file, no [Setup] keys, a value that cannot be read),
 * or {"ok":false,"error":reason}. */
SPYR_MESH_API const char* spyr_read_settings(const char* path, const char* separator);

/* A clean settings file of the fourteen `values` (one per key, as
 * spyr_read_value gives them), decimals written with `separator`:
 * {"ok":true,"text":T} or {"ok":false,"error":reason}. */
SPYR_MESH_API const char* spyr_settings_text(const double* values, const char* separator);

/* The decimal separator of the user's locale, taken when this library was
 * loaded, by the rule the plug-in follows when it is loaded: the separator a
 * plug-in loaded into the same process reads settings files with. */
SPYR_MESH_API const char* spyr_decimal_separator(void);

/* Generates with the plug-in entry point `exec` from the settings file at
 * the UTF-8 `path` ("" for the built-in defaults), welds the mesh and scales
 * it by `scale` millimetres per model unit (0: model units). Answers the
 * mesh's facts: {"ok":true,"info","unit","grid","cylinder","vertices",
 * "triangles","closed","volume","min","max","warning","spring"} or
 * {"ok":false,"error":reason}. */
SPYR_MESH_API const char* spyr_generate_with(PluginExecHQ2Fn exec, const char* path, double scale);

/* The last mesh: vertex positions (x, y, z floats) and triangle indices,
 * counter-clockwise seen from outside. */
SPYR_MESH_API const float* spyr_positions(void);
SPYR_MESH_API int spyr_position_count(void);
SPYR_MESH_API const uint32_t* spyr_indices(void);
SPYR_MESH_API int spyr_index_count(void);

/* The last mesh as a file, "stl", "obj", "ply" or "svg" (empty for anything
 * else); spyr_export_size gives its length. */
SPYR_MESH_API const char* spyr_export(const char* format);
SPYR_MESH_API int spyr_export_size(void);

#ifdef __cplusplus
}
#endif

#endif /* SPYR_MESH_C_H */
