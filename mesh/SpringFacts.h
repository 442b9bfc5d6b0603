// What a spring maker reads off the coil: wire and mean coil diameters at
// both ends, free height, turns and pitch, and whether the tube meets
// itself. Every rule comes from the generator (its plan of the coil and its
// profile), so the facts are those of the coil the plug-in makes.
#ifndef SPYR_MESH_SPRINGFACTS_H
#define SPYR_MESH_SPRINGFACTS_H

#include <cmath>
#include <string>
#include <string_view>

#include "mesh/Mesh.h"
#include "settings/ShapeSettings.h"

namespace spyr_mesh {

struct SpringFacts {
    // Wire (tube) diameters, with the sign the settings give: a negative
    // width draws the wire turned half a turn, and where the two ends' signs
    // differ the tube pinches to nothing between them.
    double wireTop = 0, wireBtm = 0;
    double coilTop = 0, coilBtm = 0;  // mean coil diameters: the centre line's, never negative
    // Outer coil diameters: twice the farthest reach of an end's section
    // from the axis.
    double outerTop = 0, outerBtm = 0;
    double freeHeight = 0;  // the mesh's height
    // The helix as the mesh's rows draw it. Its faces join each row to the
    // next the short way round, so rows half a turn or more apart draw
    // fewer turns than the settings ask for, or none.
    double turns = 0;          // turns of the body, top end to bottom end
    double pitch = NAN;        // rise per turn; NaN without a turn
    double rowsPerTurn = NAN;  // the mesh's body rows a turn; NaN without a turn
    // What the settings ask for; the same as turns and pitch where the rows
    // follow the helix.
    double askedTurns = 0, askedPitch = NAN;
    double rowStep = 0;  // turns asked from one body row to the next
    // Every body row is less than half a turn past the last.
    bool rowsFollowHelix = true;
    // A body row's cross-section reaches across the axis while the coil
    // turns: that side of the tube sweeps backwards and the surface folds
    // through itself.
    bool crossesAxis = false;
    // Consecutive turns pass through each other: in a plane through the
    // axis, cross-sections one turn apart overlap.
    bool turnsOverlap = false;
};

// Below this many rows a turn the helix is drawn as a polygon that shows
// (six turns at 33 x 33 are hexagons).
constexpr double kFewestRowsPerTurn = 6;

// "each row is 2.5 turns past the last": the asked step between body rows.
std::string RowStepWords(const SpringFacts& facts);
std::string RowStepWords(double rowStep);

// `settings` are those the plug-in was handed, as its loader leaves them
// (a record the generator has clamped gives the same: clamping twice changes
// nothing); `stats` are the mesh's, as written. Lengths are in model units
// times `scale` when it is positive.
SpringFacts SpringFactsOf(const spyr::ShapeSettingsRecord& settings, const MeshStats& stats, double scale);

// The same facts from the settings alone, the free height from the heights
// the generator gives the grid's points: what a coil of these settings
// measures, without making it.
SpringFacts SettingsFacts(const spyr::ShapeSettingsRecord& settings, double scale);

// What the mesh alone tells of a record that is not the coil of any
// settings at hand: the height; the rest NaN (unknown).
SpringFacts RecordFacts(const MeshStats& stats);

}  // namespace spyr_mesh

#endif
