/*
 * spyr.h - the host-facing interface of the libSpyr coil generator.
 *
 * A host loads libSpyr, looks up the three entry points by name and calls
 * them with the types below. On 32-bit x86 they use stdcall (the callee pops
 * its arguments); elsewhere the platform's plain C convention.
 *
 * Strings crossing the interface are NUL-terminated UTF-16, little-endian.
 * Strings handed out are constants owned by the library, valid while it is
 * loaded.
 */
#ifndef SPYR_H
#define SPYR_H

#include <stddef.h>
#include <stdint.h>

#if defined(SPYR_CALL)
/* set by the build */
#elif defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define SPYR_CALL __stdcall
#else
#define SPYR_CALL __attribute__((stdcall))
#endif
#else
#define SPYR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t SpyrChar16;

/* One grid point; 24 bytes, no padding. */
typedef struct SpyrDbl3D {
    double x;
    double y;
    double z;
} SpyrDbl3D;

enum {
    SPYR_GRID_MAX = 257, /* largest ProfileCount and RowCount */
    SPYR_SURFACE_KIND_CAPPED = 0,
    SPYR_SURFACE_KIND_CYLINDER = 3
};

/*
 * The exchange record, owned by the host. The plug-in writes SurfaceKind,
 * ProfileCount, RowCount and Grid[u][v] for u < ProfileCount, v < RowCount;
 * every other byte is the host's and is never touched.
 */
typedef struct SpyrPassRecord {
    uint8_t SurfaceKind; /* 0 capped coil, 3 open cylinder */
    uint8_t HostReserved1[3];
    int32_t ProfileCount; /* points around the cross-section */
    int32_t RowCount;     /* rows along the coil, row 0 on top */
    uint8_t HostReserved2[420];
    SpyrDbl3D Grid[SPYR_GRID_MAX][SPYR_GRID_MAX]; /* [u][v] */
} SpyrPassRecord;

#define SPYR_OFFSET_SURFACE_KIND 0
#define SPYR_OFFSET_PROFILE_COUNT 4
#define SPYR_OFFSET_ROW_COUNT 8
#define SPYR_OFFSET_GRID 432
#define SPYR_GRID_U_STRIDE 6168 /* bytes between Grid[u] and Grid[u+1] */
#define SPYR_POINT_SIZE 24
#define SPYR_PASS_RECORD_SIZE 1585608

/* Byte offset of Grid[u][v] from the start of the record. */
#define SPYR_GRID_OFFSET(u, v) (SPYR_OFFSET_GRID + (size_t)(u)*SPYR_GRID_U_STRIDE + (size_t)(v)*SPYR_POINT_SIZE)

#if defined(__cplusplus)
#define SPYR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define SPYR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define SPYR_CAT_(a, b) a##b
#define SPYR_CAT(a, b) SPYR_CAT_(a, b)
#define SPYR_STATIC_ASSERT(cond, msg) typedef char SPYR_CAT(spyr_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

SPYR_STATIC_ASSERT(sizeof(SpyrDbl3D) == SPYR_POINT_SIZE, "Dbl3D is three packed doubles");
SPYR_STATIC_ASSERT(offsetof(SpyrPassRecord, SurfaceKind) == SPYR_OFFSET_SURFACE_KIND, "SurfaceKind offset");
SPYR_STATIC_ASSERT(offsetof(SpyrPassRecord, ProfileCount) == SPYR_OFFSET_PROFILE_COUNT, "ProfileCount offset");
SPYR_STATIC_ASSERT(offsetof(SpyrPassRecord, RowCount) == SPYR_OFFSET_ROW_COUNT, "RowCount offset");
SPYR_STATIC_ASSERT(offsetof(SpyrPassRecord, Grid) == SPYR_OFFSET_GRID, "Grid offset");
SPYR_STATIC_ASSERT(sizeof(SpyrDbl3D[SPYR_GRID_MAX]) == SPYR_GRID_U_STRIDE, "u stride");
SPYR_STATIC_ASSERT(sizeof(SpyrPassRecord) == SPYR_PASS_RECORD_SIZE, "record size");

/* Returns the plug-in's name, "Spyr,3". */
typedef const SpyrChar16*(SPYR_CALL* PluginNameHQ2Fn)(void);

/*
 * Stores the registration values through the six host-owned locations (none
 * may be null), in this order; the strings are constants of the library.
 * Always returns 0 in all 32 bits.
 */
typedef uint32_t(SPYR_CALL* PluginRgstHQ2Fn)(const SpyrChar16** makerCode,     /* "KM2" */
                                             const SpyrChar16** productSuffix, /* "-SPYR" */
                                             const SpyrChar16** idCode,        /* 32 letters and digits */
                                             const SpyrChar16** pluginId,      /* "PG_Spyr" */
                                             int32_t* zero,                    /* 0 */
                                             double* date); /* 2009-09-07 01:41:41 as days since 1899-12-30 */

/*
 * Generates a coil. pathRef points to the host's pointer to the settings-file
 * path (a null path pointer means no file: built-in defaults); record points
 * to at least SPYR_PASS_RECORD_SIZE writable bytes. If the settings file
 * exists but cannot be read, nothing is written to the record.
 */
typedef void(SPYR_CALL* PluginExecHQ2Fn)(const SpyrChar16* const* pathRef, SpyrPassRecord* record);

#ifdef __cplusplus
}
#endif

#endif /* SPYR_H */
