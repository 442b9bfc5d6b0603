/*
 * spyr_mesh.h - a Spyr host's side as plain C, for hosts that are not
 * written in C++: the designer page (WebAssembly) and the Blender add-on
 * (ctypes). It hands out the key table, reads settings files and values as
 * the plug-in does, writes clean settings files, calls the plug-in, and
 * makes the welded mesh, its facts and its files.
 *
 * Ownership. Nothing here keeps a result for the caller between calls:
 * - text answers (char *) are the caller's, freed with spyr_free;
 * - a generated coil (spyr_coil *) owns its mesh, facts and exports, which
 *   stay valid until the caller frees it with spyr_coil_free;
 * - a spring's design (spyr_design *) is the caller's, freed with spyr_free;
 * - spyr_version and spyr_decimal_separator hand out constants.
 *
 * Errors. Every function that can fail takes `spyr_error **error` last. On
 * failure it returns NULL and, when `error` is not NULL, stores a new error
 * there (freeing one already there); the caller frees it with
 * spyr_error_free. On success *error is left as it was. An error has a
 * stable machine code (spyr_error_code, spyr_error_name) beside its English
 * words (spyr_error_message), so that a host can word it itself.
 *
 * Text. Every string in and out is UTF-8; every JSON answer is valid JSON,
 * its numbers written with "." whatever the process's locale.
 *
 * Threads. Every function may be called from any thread. Calls that reach
 * a plug-in (spyr_coil_generate, spyr_coil_generate_text) are serialised
 * inside this library, one at a time for each entry point `exec`: a plug-in
 * keeps one module-level record of settings, so its calls must never
 * overlap, and this library sees to it. A coil may be read (facts, buffers,
 * findings, exports) from several threads at once; spyr_coil_free it once
 * no thread uses it any more.
 *
 * Floating point. Every function computes in the default floating-point
 * environment (round to nearest, no exception traps) and gives the caller's
 * back exactly as it was: its rounding mode, its traps and its raised flags.
 */
#ifndef SPYR_MESH_C_H
#define SPYR_MESH_C_H

#include <stddef.h>
#include <stdint.h>

#include "spyr.h"
#include "spyr_mesh_version.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(SPYR_MESH_BUILD)
#define SPYR_MESH_API __declspec(dllexport)
#elif defined(_WIN32)
#define SPYR_MESH_API __declspec(dllimport)
#else
#define SPYR_MESH_API __attribute__((visibility("default")))
#endif

/* ---- Errors ---------------------------------------------------------- */

/* The machine codes. The numbers and the names spyr_code_name gives them
 * never change; new codes are added at the end. */
typedef enum spyr_code {
    SPYR_OK = 0,                /* "ok" */
    SPYR_ERROR_ARGUMENT = 1,    /* "argument": a NULL pointer, or no such key */
    SPYR_ERROR_OUT_OF_MEMORY,   /* "out-of-memory" */
    SPYR_ERROR_SEPARATOR,       /* "separator": not one character that cannot be part of a number */
    SPYR_ERROR_VALUE,           /* "value": a number its key cannot hold, or one that is not finite */
    SPYR_ERROR_SCALE,           /* "scale": negative, NaN or infinite */
    SPYR_ERROR_SCALE_TOO_LARGE, /* "scale-too-large": a number of the mesh or its files would not be finite */
    SPYR_ERROR_UNREADABLE_FILE, /* "unreadable-file": the settings file exists but cannot be read */
    SPYR_ERROR_PATH_NOT_UTF8,   /* "path-not-utf8": the plug-in takes UTF-16 paths */
    SPYR_ERROR_TEMPORARY_FILE,  /* "temporary-file": the plug-in's private copy of the settings cannot be made */
    SPYR_ERROR_PLUGIN_FAILED,   /* "plugin-failed": the plug-in left the record unwritten */
    SPYR_ERROR_BROKEN_RECORD,   /* "broken-record": the plug-in wrote a record outside its contract */
    SPYR_ERROR_UNKNOWN_FORMAT,  /* "unknown-format": not one of spyr_output_format's names */
    SPYR_ERROR_INTERNAL         /* "internal": a fault of this library */
} spyr_code;

typedef struct spyr_error spyr_error;

/* The code's name, e.g. "unknown-format"; "" for a number that is no code. */
SPYR_MESH_API const char* spyr_code_name(int code);
/* SPYR_OK for NULL. */
SPYR_MESH_API spyr_code spyr_error_code(const spyr_error* error);
/* spyr_code_name of the error's code. */
SPYR_MESH_API const char* spyr_error_name(const spyr_error* error);
/* What went wrong, one English sentence without the host's own words (no
 * file name, no option name); "" for NULL. */
SPYR_MESH_API const char* spyr_error_message(const spyr_error* error);
SPYR_MESH_API void spyr_error_free(spyr_error* error);

/* Frees a text answer; NULL is allowed. */
SPYR_MESH_API void spyr_free(void* answer);

/* ---- Keys, values and settings files ---------------------------------- */

/* The project's version, "3.0.0"; a constant. */
SPYR_MESH_API const char* spyr_version(void);
/* The same as a number, MAJOR * 10000 + MINOR * 100 + PATCH: 30000 for
 * "3.0.0"; SPYR_MESH_VERSION_NUMBER is the header's. */
SPYR_MESH_API int spyr_version_number(void);

/* The decimal separator of the user's locale, taken when this library was
 * loaded, by the rule the plug-in follows when it is loaded: the separator a
 * plug-in loaded into the same process reads settings files with. A
 * constant. */
SPYR_MESH_API const char* spyr_decimal_separator(void);

/* A separator is one UTF-8 character that cannot be part of a number: not a
 * digit of any script, sign or exponent letter, nor a blank, control, format,
 * combining or unassigned character. Every function below that takes one
 * refuses anything else with SPYR_ERROR_SEPARATOR. */

/* The fourteen keys of [Setup], in the loader's order, as a JSON array:
 * [{"key","form","formCode","default","label","help","sliderMin",
 * "sliderMax"}, ...]. "form" is "decimal number", "integer" or "flag", and
 * "formCode" "decimal", "integer" or "flag"; "default" is written as the
 * file writes it (TotalCoils in tenths). */
SPYR_MESH_API char* spyr_key_table(spyr_error** error);

/* Reads `text` as key number `key` reads it, decimals with `separator`, as
 * JSON: {"readable":true,"value":V,"name":N} or {"readable":false}. N names
 * the value where it has a name, else "": CoilAR's grid ("5 × 257", with
 * "grid":[5,257] beside it) and ShapeNum's cross-section ("square", with
 * "corners":4 beside it, 0 for the circle). */
SPYR_MESH_API char* spyr_read_value(int key, const char* text, const char* separator, spyr_error** error);

/* Reads `text` as the value of a line "Key=text" of [Setup], which is how
 * `spyr --set Key=text` gives it: trimmed as a line is, then as
 * spyr_read_value reads it. A line break in `text` makes it unreadable. */
SPYR_MESH_API char* spyr_read_entry_value(int key, const char* text, const char* separator, spyr_error** error);

/* Key number `key`'s `value` (as spyr_read_value gives it) written as a
 * settings file writes it, decimals with `separator`. SPYR_ERROR_VALUE when
 * the key cannot hold the value. */
SPYR_MESH_API char* spyr_value_text(int key, double value, const char* separator, spyr_error** error);

/* A number in the settings file's decimal form with `separator`, in the
 * fewest digits that read back to it. SPYR_ERROR_VALUE when it is not
 * finite. */
SPYR_MESH_API char* spyr_decimal_text(double value, const char* separator, spyr_error** error);

/* Reads `text` as a scale, millimetres per model unit: a decimal number
 * with `separator`, positive and finite. JSON: {"readable":true,"value":V}
 * or {"readable":false}. */
SPYR_MESH_API char* spyr_read_scale(const char* text, const char* separator, spyr_error** error);

/* Reads the settings file at the UTF-8 `path` with the plug-in's reader,
 * decimals with `separator`, as JSON:
 *   {"missing","directory","size","encoding","encodingCode","invalidText",
 *    "keys":[{"key","found","text","readable","otherSeparator","value"}, ...],
 *    "notes":[{"code","message",...}, ...]}
 * "value" is what the plug-in takes (the default when not readable);
 * "text" is the value's text, cut to at most 80 bytes at a character
 * boundary ("…" marks a cut). Each note is a problem for the user, with its
 * code and English words:
 *   "no-file"         nothing at the path: every key takes its default
 *   "directory"       the path is a directory: the same
 *   "empty"           the file is empty: the same
 *   "invalid-text"    not valid text in its "encoding": read as empty
 *   "no-setup-keys"   no [Setup] section with any of the keys
 *   "unreadable-value" a key's "text" cannot be read, so the plug-in takes
 *                     its "default" (written with `separator`);
 *                     "otherSeparator" says the text reads with the other
 *                     of "." and ",".
 *   "unreadable-scale" the scale's "text" cannot be read (see "scale");
 *                     "otherSeparator" as above.
 * "scale" is the scale the file keeps for the hosts in a section of Spyr's
 * own, which the plug-in never reads:
 *   [Spyr]
 *   Scale=16
 * millimetres per model unit, a decimal number with `separator`, positive
 * and finite; the first [Spyr] section and its first Scale count, by the
 * plug-in's rules for [Setup]. It reads
 * {"found","text","readable","otherSeparator","value"}: "value" is the
 * scale, null when it is not readable; without a Scale only "found" (false)
 * and "value" (null).
 * A file that exists but cannot be read is SPYR_ERROR_UNREADABLE_FILE, its
 * message the reason. */
SPYR_MESH_API char* spyr_read_settings(const char* path, const char* separator, spyr_error** error);

/* The same for the `size` bytes of a settings file at `text`, in memory
 * (`text` may be NULL when `size` is 0): as the plug-in would read a file
 * of those bytes. */
SPYR_MESH_API char* spyr_read_settings_text(const char* text, size_t size, const char* separator, spyr_error** error);

/* A clean settings file of the fourteen `values` (one per key, as
 * spyr_read_value gives them; `count` must be 14), decimals written with
 * `separator`. SPYR_ERROR_VALUE when a value cannot be read back by its
 * key. */
SPYR_MESH_API char* spyr_settings_text(const double* values, size_t count, const char* separator, spyr_error** error);

/* The same with the `scale` (millimetres per model unit) in Spyr's own
 * section after [Setup], as spyr_read_settings reads it back; a scale of 0
 * writes no such section, as spyr_settings_text. SPYR_ERROR_SCALE for a
 * negative, NaN or infinite scale. */
SPYR_MESH_API char* spyr_settings_text_scaled(const double* values, size_t count, double scale, const char* separator,
                                              spyr_error** error);

/* ---- Coils ------------------------------------------------------------ */

typedef struct spyr_coil spyr_coil;

/* Generates with the plug-in entry point `exec` from the settings file at
 * the UTF-8 `path` ("" for the built-in defaults), welds the mesh and scales
 * it by `scale` millimetres per model unit (0: model units). The file is
 * read once, by the plug-in's rules: the plug-in is handed a private copy of
 * those bytes, and the spring's facts come from the same bytes. No file at
 * the path, or a directory, gives the defaults, and a finding says so. The
 * record the plug-in writes is checked before any of it is used. */
SPYR_MESH_API spyr_coil* spyr_coil_generate(PluginExecHQ2Fn exec, const char* path, double scale, spyr_error** error);

/* The same from the settings file's `size` bytes at `text`, in memory (any
 * encoding the plug-in reads; `text` may be NULL when `size` is 0). The one
 * private copy the plug-in reads is written from the caller's bytes, and
 * removed before this returns; no other copy is kept meanwhile. */
SPYR_MESH_API spyr_coil* spyr_coil_generate_text(PluginExecHQ2Fn exec, const char* text, size_t size, double scale,
                                                 spyr_error** error);

/* The same two at the scale the settings keep in their [Spyr] section
 * (spyr_read_settings' "scale") when it is readable, else at `fallback`
 * (0: model units; refused as spyr_coil_generate refuses a scale), so that
 * a host opening a file makes the coil at the size it was saved at without
 * reading the file again. The coil says which: spyr_facts' scale and
 * scale_from_file, and "scale" and "scaleFromFile" in spyr_coil_facts. */
SPYR_MESH_API spyr_coil* spyr_coil_generate_file_scale(PluginExecHQ2Fn exec, const char* path, double fallback,
                                                       spyr_error** error);
SPYR_MESH_API spyr_coil* spyr_coil_generate_text_file_scale(PluginExecHQ2Fn exec, const char* text, size_t size,
                                                            double fallback, spyr_error** error);

/* NULL is allowed. */
SPYR_MESH_API void spyr_coil_free(spyr_coil* coil);

/* The coil's facts as JSON: {"info","unit","scale","scaleFromFile","grid",
 * "cylinder","vertices","triangles","faces","closed","volume","crossings",
 * "min","max","warning","warnings":[{"code","message"}, ...],"findings":[...],
 * "separator","settings":{...},"spring":{"wireTop","wireBtm","coilTop",
 * "coilBtm","outerTop","outerBtm","freeHeight","turns","pitch","volume",
 * "rowsPerTurn","askedTurns","askedPitch","rowStep","rowsFollowHelix",
 * "crossesAxis","turnsOverlap"}}.
 * "info" is the facts in "name: value" lines; "warning" the mesh's warnings
 * in one line, and "warnings" the same by kind: "scale-precision" (at this
 * scale a number type loses precision), "float-precision" (STL's and PLY's
 * floats lose faces, the closure or the volume of the mesh) and "shape"
 * (what a slicer will find wrong with the solid). "findings" is
 * spyr_coil_findings as JSON: each {"code","kind", its numbers by name,
 * "key" and "text" where it has them, "message"}; the messages are plain
 * English that names no host's options, for a host that does not word the
 * findings itself. "settings" is spyr_read_settings' answer for the bytes
 * the plug-in read, with the separator it read them with ("separator").
 * A number that is not known (NaN) is null. NULL for a NULL coil. */
SPYR_MESH_API const char* spyr_coil_facts(const spyr_coil* coil);

/* The facts as numbers. Lengths are in millimetres when `scale` > 0, else
 * in model units; a fact that is not known is NaN (the spring's, when the
 * record is not the coil of the settings). Flags are 0 or 1. */
typedef struct spyr_facts {
    int32_t profile_count, row_count; /* the grid the plug-in wrote */
    int32_t cylinder;                 /* no end caps */
    int32_t closed;                   /* every edge in two faces, in opposite directions */
    size_t vertices, triangles;       /* after welding */
    size_t faces;                     /* spyr_coil_face_sizes' count */
    double scale;                     /* millimetres per model unit; 0: model units */
    double volume;                    /* enclosed, when closed */
    double min[3], max[3];            /* the bounding box */
    size_t open_edges, shared_edges, flipped_edges;
    size_t crossings;                              /* pairs of faces found to pass through each other */
    double wire_top, wire_btm, coil_top, coil_btm; /* wire (with its width's sign) and mean coil diameters */
    double free_height;
    double turns, pitch, rows_per_turn;        /* as the mesh's rows draw the helix */
    double asked_turns, asked_pitch, row_step; /* as the settings ask */
    int32_t rows_follow_helix, crosses_axis, turns_overlap;
    int32_t scale_from_file;     /* `scale` is the settings' own ([Spyr] Scale) */
    double outer_top, outer_btm; /* outer coil diameters: twice an end's farthest reach from the axis */
} spyr_facts;

/* Never NULL: a NULL coil's are all 0. Valid while the coil is. */
SPYR_MESH_API const spyr_facts* spyr_coil_fact_values(const spyr_coil* coil);

/* What the generation found worth telling a user, as data: the settings'
 * notes first (why a key, or every key, took its default; the separator
 * the plug-in read decimals with), then the mesh's, kind by kind. Each host
 * words them itself. `code` is stable; its name, kind and the names of its
 * numbers come from the functions below. */
#define SPYR_FINDING_VALUES 8
typedef struct spyr_finding {
    int32_t code;                       /* spyr_finding_name(code): "no-file", "float-faces-collapse", ... */
    int32_t key;                        /* the settings key it concerns (spyr_key_table's order), or -1 */
    const char* text;                   /* the settings text it concerns, UTF-8; "" when none */
    double values[SPYR_FINDING_VALUES]; /* named by spyr_finding_value_name; the rest 0 */
} spyr_finding;

/* `*count` findings, valid while the coil is; NULL and 0 for a NULL coil. */
SPYR_MESH_API const spyr_finding* spyr_coil_findings(const spyr_coil* coil, size_t* count);
/* "" for a number that is no code. */
SPYR_MESH_API const char* spyr_finding_name(int code);
/* "settings", "refusal", "scale-precision", "float-precision" or "shape";
 * "" for a number that is no code. */
SPYR_MESH_API const char* spyr_finding_kind(int code);
/* The name of value number `index` of the code's findings ("scale",
 * "count", ...); "" past the last. */
SPYR_MESH_API const char* spyr_finding_value_name(int code, size_t index);

/* The welded mesh: vertex positions (x, y, z floats; `*count` floats) and
 * triangle indices, counter-clockwise seen from outside (`*count`
 * indices). NULL and 0 for a NULL coil, as for every buffer below. */
SPYR_MESH_API const float* spyr_coil_positions(const spyr_coil* coil, size_t* count);
SPYR_MESH_API const uint32_t* spyr_coil_indices(const spyr_coil* coil, size_t* count);

/* The faces as the grid makes them: quadrilaterals where a grid cell kept
 * four distinct corners, triangles where a row collapses to a point; the
 * same surface as the triangles, counter-clockwise seen from outside.
 * spyr_coil_face_sizes gives each face's corner count (3 or 4), and
 * spyr_coil_faces their vertex indices, face after face. */
SPYR_MESH_API const uint32_t* spyr_coil_faces(const spyr_coil* coil, size_t* count);
SPYR_MESH_API const uint32_t* spyr_coil_face_sizes(const spyr_coil* coil, size_t* count);

/* Per face corner, in the order of spyr_coil_faces, the grid point it came
 * from as a UV pair, as spyr_coil_uvs gives them (two floats a corner). */
SPYR_MESH_API const float* spyr_coil_face_uvs(const spyr_coil* coil, size_t* count);

/* Per triangle corner, in the order of the indices, the grid point it came
 * from as a UV pair: around the tube u / (ProfileCount - 1), along it
 * v / (RowCount - 1). Two floats a corner (`*count` floats). Per corner,
 * not per vertex: welding joins the seam's two ends. */
SPYR_MESH_API const float* spyr_coil_uvs(const spyr_coil* coil, size_t* count);

/* The name of output format number `index` ("obj", "stl", ...), the
 * extension of its files; NULL past the last. */
SPYR_MESH_API const char* spyr_output_format(size_t index);
/* Its media type for a download ("model/stl"); NULL past the last. */
SPYR_MESH_API const char* spyr_output_format_media_type(size_t index);
/* 1 when it holds coordinates as floats (what the float findings concern),
 * 0 when as doubles; -1 past the last. */
SPYR_MESH_API int spyr_output_format_floats(size_t index);

/* The coil as a file in the format named by spyr_output_format. Its `*size`
 * bytes stay the coil's, valid until it is freed; `size` may not be NULL. */
SPYR_MESH_API const char* spyr_coil_export(spyr_coil* coil, const char* format, size_t* size, spyr_error** error);

/* ---- Springs in millimetres ------------------------------------------ */

/* A spring as a maker asks for it, in millimetres. */
typedef struct spyr_spring {
    double coil_top, coil_btm; /* coil diameter at the top and bottom ends: outer, or mean when `mean` */
    int32_t mean;              /* 1: coil_top and coil_btm are mean diameters (the wire's centre line) */
    double wire_top, wire_btm; /* wire diameter at each end (a polygon's across its corners) */
    double free_height;        /* from the top of the wire to its bottom */
    double turns;              /* turns from end to end, when pitch is 0 */
    double pitch;              /* above 0: the rise per turn instead, the turns following from the height */
    int32_t direction;         /* Clockwize: 1 winds the helix left-handed, -1 right-handed */
    int32_t corners;           /* 0: a round wire; 3 to 8: a polygon of so many corners */
    int32_t rotated;           /* 1: the polygon turned by half a corner (ShapeRotated) */
    int32_t open;              /* 1: no end caps (isCylinder) */
    int32_t resolution;        /* -1: chosen for the turns; 0 to 6: this CoilAR */
} spyr_spring;

/* The sizes of a design, indexes of its arrays. */
typedef enum spyr_size {
    SPYR_SIZE_OUTER_TOP = 0, /* "outerTop": outer coil diameter */
    SPYR_SIZE_OUTER_BTM,     /* "outerBtm" */
    SPYR_SIZE_MEAN_TOP,      /* "meanTop": mean coil diameter */
    SPYR_SIZE_MEAN_BTM,      /* "meanBtm" */
    SPYR_SIZE_WIRE_TOP,      /* "wireTop" */
    SPYR_SIZE_WIRE_BTM,      /* "wireBtm" */
    SPYR_SIZE_FREE_HEIGHT,   /* "freeHeight" */
    SPYR_SIZE_TURNS,         /* "turns" */
    SPYR_SIZE_PITCH,         /* "pitch" */
    SPYR_SIZE_COUNT
} spyr_size;

/* Why an asked size is not met. The numbers and names never change; new
 * codes are added at the end. */
typedef enum spyr_design_code {
    SPYR_DESIGN_MET = 0,        /* "met": within half a key step */
    SPYR_DESIGN_NOT_POSITIVE,   /* "not-positive": 0 or less */
    SPYR_DESIGN_BELOW_STEP,     /* "below-step": thinner than one step of the keys at this spring's scale */
    SPYR_DESIGN_CROSSES_AXIS,   /* "crosses-axis": a coil too narrow for its wire, which would reach across the axis */
    SPYR_DESIGN_TOO_SHORT,      /* "too-short": lower than the wire at the two ends */
    SPYR_DESIGN_TURNS_OVERLAP,  /* "turns-overlap": turns (or a pitch) that would pass through each other */
    SPYR_DESIGN_TOO_MANY_TURNS, /* "too-many-turns": more turns than the grid's rows can follow */
    SPYR_DESIGN_TOO_LARGE,      /* "too-large": it would take a scale above 1e30 */
    SPYR_DESIGN_TOO_SMALL       /* "too-small": it would take a scale below 1e-30 */
} spyr_design_code;

/* A spring worked out as keys and a scale. */
typedef struct spyr_design {
    double values[14]; /* the fourteen keys, as spyr_settings_text takes them (TotalCoils in tenths) */
    double scale;      /* mm per model unit: the smallest of 4 significant digits (finest steps) where all fits */
    double step;       /* one step of the integer keys, in millimetres: scale / 128 */
    /* By spyr_size: what the keys give at the scale (the coil's own facts,
     * as spyr_coil_fact_values gives them); for each size asked (outer or
     * mean, turns or pitch) its code, and the nearest size that can be met
     * where it is not (the keys give that one), else the size asked. */
    double sizes[SPYR_SIZE_COUNT];
    int32_t codes[SPYR_SIZE_COUNT];
    double nearest[SPYR_SIZE_COUNT];
    int32_t met;          /* every asked size is met */
    double rows_per_turn; /* the grid's rows a turn at the chosen resolution */
    int32_t smooth;       /* 6 rows a turn or more, enough for the helix to look like one (no "helix-coarse") */
} spyr_design;

/* Works out the keys and the scale of `spring`, for spyr_settings_text_scaled
 * and spyr_coil_generate_text. Each integer key is the nearest to its size,
 * so a size met is within half a step; the resolution, unless asked, is the
 * roundest wire with 16 rows a turn or more, else the most rows a turn that
 * keep the wire's shape. An asked size that cannot be met is not an error:
 * the design says why and its keys make the nearest that can. NULL with
 * SPYR_ERROR_VALUE for a size that is NaN or infinite, and with
 * SPYR_ERROR_ARGUMENT for a direction other than 1 or -1, corners other
 * than 0 or 3 to 8, or a resolution outside -1 to 6. Freed with spyr_free. */
SPYR_MESH_API spyr_design* spyr_design_spring(const spyr_spring* spring, spyr_error** error);
/* "met", "crosses-axis", ...; "" for a number that is no code. */
SPYR_MESH_API const char* spyr_design_code_name(int code);
/* "outerTop", ...; "" for a number that is no size. */
SPYR_MESH_API const char* spyr_size_name(int size);

#ifdef __cplusplus
}
#endif

#endif /* SPYR_MESH_C_H */
