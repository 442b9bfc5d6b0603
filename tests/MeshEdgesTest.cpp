// The welded mesh's thresholds at their edges: a case on either side of
// each, on the plug-in's default coil moved, scaled or nudged here.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "SameBits.h"
#include "TempDir.h"
#include "mesh/FloatCheck.h"
#include "mesh/Mesh.h"
#include "mesh/ScaleCheck.h"
#include "mesh/SpringFacts.h"
#include "settings/ShapeSettings.h"

namespace spyr_test {
namespace {

// The default coil: 33 x 33, coordinates within 0.9921875 of the origin;
// its finest ring, the half-radius cap ring, spans 0.078125 in 32 steps.
constexpr double kLargest = 0.9921875;
constexpr double kFinestStep = 0.078125 / 32;

// The seam's second copy in a body row, nudged off the first.
constexpr int kRow = 16;

// Points coincide up to 1e-9 of the largest coordinate (but at least of 1),
// and never more than 1/1000 of the finest step along a ring: a tube far
// from the origin keeps its cross-section.
TEST(MeshWeld, ToleranceOnEitherSideOfItsEdge) {
    const struct {
        const char* what;
        double scale;   // every coordinate, first
        bool centred;   // then moved so that the nudged point is the origin
        double shiftX;  // then moved along x
        int axis;       // the nudge's: 0 x, 1 y, 2 z
        double nudge;   // its size
        bool welded;
    } cases[] = {
        {"unit coil, under 1e-9", 1, false, 0, 2, 0.9e-9, true},
        {"unit coil, over 1e-9", 1, false, 0, 2, 1.1e-9, false},
        // Coordinates below 1 count as 1.
        {"a thousandth the size, under 1e-9", 1e-3, false, 0, 2, 0.9e-9, true},
        {"a thousandth the size, over 1e-9", 1e-3, false, 0, 2, 1.1e-9, false},
        {"a thousand times the size, under 1e-9 of its largest", 1e3, false, 0, 2, 0.9e-9 * 1e3 * kLargest, true},
        {"a thousand times the size, over 1e-9 of its largest", 1e3, false, 0, 2, 1.1e-9 * 1e3 * kLargest, false},
        // 1e-9 of 2^20 would be 1e-3: the finest step's 1/1000 is less.
        {"2^20 from the axis, under the step's 1/1000", 1, false, 1048576, 2, 0.9e-3 * kFinestStep, true},
        {"2^20 from the axis, over the step's 1/1000", 1, false, 1048576, 2, 1.1e-3 * kFinestStep, false},
        {"2^20 from the axis, along x", 1, false, 1048576, 0, 1.1e-3 * kFinestStep, false},
        // The step is the ring's span over its 32 steps, not its 33 points.
        {"2^20 from the axis, a hair under the step's 1/1000", 1, false, 1048576, 2, 0.99e-3 * kFinestStep, true},
        {"2^20 from the axis, a hair over the step's 1/1000", 1, false, 1048576, 2, 1.01e-3 * kFinestStep, false},
        // Half the size and centred, every coordinate stays below 1: the
        // tolerance is 1e-9 itself, and the nudge is exactly that.
        {"exactly the tolerance along z", 0.5, true, 0, 2, 1e-9, true},
        {"exactly the tolerance along x", 0.5, true, 0, 0, 1e-9, true},
        {"exactly the tolerance along y", 0.5, true, 0, 1, 1e-9, true},
    };
    Record original;
    ExecNullPath(original);
    ASSERT_EQ(original->ProfileCount, 33);
    const int last = original->ProfileCount - 1;
    for (const auto& c : cases) {
        Record record;
        std::memcpy(record.get(), original.get(), sizeof(SpyrPassRecord));
        SpyrPassRecord& r = *record;
        const SpyrDbl3D centre = r.Grid[0][kRow];
        for (int u = 0; u <= last; ++u) {
            for (int v = 0; v < r.RowCount; ++v) {
                SpyrDbl3D& p = r.Grid[u][v];
                if (c.centred) p = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
                p = {p.x * c.scale + c.shiftX, p.y * c.scale, p.z * c.scale};
            }
        }
        ASSERT_TRUE(spyr::SameBits(&r.Grid[0][kRow], &r.Grid[last][kRow])) << "the seam";
        const SpyrDbl3D first = r.Grid[0][kRow];
        SpyrDbl3D& nudged = r.Grid[last][kRow];
        (c.axis == 0 ? nudged.x : c.axis == 1 ? nudged.y : nudged.z) += c.nudge;
        const double moved = c.axis == 0 ? nudged.x - first.x : c.axis == 1 ? nudged.y - first.y : nudged.z - first.z;
        if (c.centred) {
            ASSERT_EQ(moved, c.nudge) << c.what << ": the nudge is exact";
        } else {
            ASSERT_NEAR(moved, c.nudge, 1e-3 * c.nudge) << c.what;
        }

        const spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(r);
        const spyr_mesh::MeshStats stats = spyr_mesh::MeasureSurface(mesh);
        EXPECT_EQ(mesh.vertices.size(), c.welded ? 994u : 995u) << c.what;
        EXPECT_EQ(stats.closed, c.welded) << c.what;
        // A welded group takes its first grid point's place.
        bool keepsFirst = false, takesNudged = false;
        for (const spyr_mesh::Vec3& p : mesh.vertices) {
            keepsFirst = keepsFirst || (p.x == first.x && p.y == first.y && p.z == first.z);
            takesNudged = takesNudged || (p.x == nudged.x && p.y == nudged.y && p.z == nudged.z);
        }
        EXPECT_TRUE(keepsFirst) << c.what;
        EXPECT_EQ(takesNudged, !c.welded) << c.what;
    }
}

// Where the wire narrows downwards, an open cylinder's finest ring is its
// last, and 2^20 from the axis its step decides the tolerance there too.
// The bottom wire of 1/128 spans between 1/128 / sqrt(2) and 1/128 along its
// ring's widest coordinate; the ring above it is four times as wide.
TEST(MeshWeld, TheLastRingCanBeTheFinest) {
    TempDir temp;
    Record original;
    Exec(temp.Write("coil.ini", "[Setup]\nisCylinder=1\nWidthTop=100\nWidthBtm=1\n"), original);
    ASSERT_EQ(original->ProfileCount, 33);
    ASSERT_EQ(original->RowCount, 33);
    const int last = 32;
    const double step = 1.0 / 128 / 32;
    std::size_t unnudged = 0;
    for (const auto& [nudge, welded] : {std::pair{0.0, true}, {0.5e-3 * step, true}, {2e-3 * step, false}}) {
        Record record;
        std::memcpy(record.get(), original.get(), sizeof(SpyrPassRecord));
        for (int u = 0; u <= last; ++u) {
            for (int v = 0; v <= last; ++v) record->Grid[u][v].x += 1048576;
        }
        ASSERT_TRUE(spyr::SameBits(&record->Grid[0][last], &record->Grid[last][last])) << "the seam";
        record->Grid[last][last].z += nudge;
        const spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(*record);
        if (nudge == 0) unnudged = mesh.vertices.size();
        EXPECT_EQ(mesh.vertices.size(), welded ? unnudged : unnudged + 1) << nudge / step << " of a step";
    }
}

// A grid quad is a quad only with four distinct corners: where diagonal
// corners weld, what is left of it is no face at all.
TEST(MeshWeld, QuadsKeepFourDistinctCorners) {
    Record record;
    ExecNullPath(record);
    record->Grid[5][kRow + 1] = record->Grid[4][kRow];  // one diagonal of a body quad
    const spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(*record);
    EXPECT_EQ(mesh.quads.size(), 30u * 32 - 1) << "of the body's quads, one is gone";
    for (const auto& q : mesh.quads) {
        EXPECT_TRUE(q[0] != q[1] && q[0] != q[2] && q[0] != q[3] && q[1] != q[2] && q[1] != q[3] && q[2] != q[3]);
    }
}

// A closed surface uses every edge twice, once each way. Four triangles of a
// tetrahedron as the rows give them, each with a word on what it breaks.
TEST(MeshMeasure, EdgeUses) {
    using Triangles = std::vector<std::array<std::uint32_t, 3>>;
    const Triangles outward = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    const struct {
        const char* what;
        Triangles triangles;
        bool closed;
        std::size_t open, shared, flipped;
    } cases[] = {
        {"a tetrahedron", outward, true, 0, 0, 0},
        // Its three edges then run the same way twice: from the lower vertex
        // to the higher in some, the other way in others.
        {"one face turned over", {{0, 1, 2}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}, false, 0, 0, 3},
        {"one face missing", {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}}, false, 3, 0, 0},
        {"a fin on an edge", {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}, {0, 4, 1}}, false, 2, 1, 0},
    };
    for (const auto& c : cases) {
        spyr_mesh::Mesh mesh;
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, -1}};
        mesh.triangles = c.triangles;
        const spyr_mesh::MeshStats s = spyr_mesh::MeasureSurface(mesh);
        EXPECT_EQ(s.closed, c.closed) << c.what;
        EXPECT_EQ(s.openEdges, c.open) << c.what;
        EXPECT_EQ(s.sharedEdges, c.shared) << c.what;
        EXPECT_EQ(s.flippedEdges, c.flipped) << c.what;
        if (c.closed) {
            EXPECT_DOUBLE_EQ(s.volume, 1.0 / 6) << c.what;
        }
    }
}

// One face whose corners become one float is a loss: a tetrahedron with a
// fifth vertex, which one face uses, a ten-billionth from a corner.
TEST(FloatLossEdges, OneCollapsedFaceIsSaid) {
    for (const bool collapses : {false, true}) {
        spyr_mesh::Mesh mesh;
        mesh.vertices = {{0, 0, 0},
                         {1, 0, 0},
                         {0, 1, 0},
                         {0, 0, 1},
                         collapses ? spyr_mesh::Vec3{1 + 1e-10, 0, 0} : spyr_mesh::Vec3{1, 0.5, 0}};
        mesh.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}, {1, 4, 3}};
        const spyr_mesh::MeshStats exact = spyr_mesh::MeasureSurface(mesh);
        const std::vector<spyr_mesh::Finding> lost = spyr_mesh::FloatLoss(exact, spyr_mesh::RoundToFloats(mesh));
        const spyr_mesh::Finding* collapse = spyr_mesh::Find(lost, spyr_mesh::FindingCode::FloatFacesCollapse);
        ASSERT_EQ(collapse != nullptr, collapses);
        if (collapse != nullptr) {
            EXPECT_EQ(collapse->values[0], 1.0);
        }
    }
}

// Turns lie on one another from one whole turn on, where sections one turn
// apart overlap; sections that only touch do not. The ends of the coil
// decide where the tube widens or narrows along it.
TEST(SpringFactsEdges, TurnsOverlapFromOneWholeTurn) {
    const struct {
        const char* what;
        float turns;
        std::int32_t widthTop, widthBtm, zTop, zBtm;
        bool overlap;
    } cases[] = {
        // 10/128 between turns against a wire of 20/128.
        {"0.95 turns", 0.95f, 20, 20, 100, 110, false},
        {"one turn", 1.0f, 20, 20, 100, 110, true},
        {"1.05 turns", 1.05f, 20, 20, 100, 110, true},
        {"one turn of a wire thinner than the pitch", 1.0f, 8, 8, 100, 110, false},
        // The pitch exactly the wire's 8/128: the circles touch.
        {"one turn, touching", 1.0f, 8, 8, 128, 136, false},
        {"one turn, a step closer than touching", 1.0f, 8, 8, 128, 135, true},
        // Two turns of 16/128: the wire of 20/128 at one end overlaps, the
        // one of 8/128 at the other does not.
        {"widening downwards", 2.0f, 8, 20, 128, 160, true},
        {"narrowing downwards", 2.0f, 20, 8, 128, 160, true},
        {"8/128 all along", 2.0f, 8, 8, 128, 160, false},
    };
    for (const auto& c : cases) {
        spyr::ShapeSettingsRecord s{};
        spyr::SetDefaultSettings(s);
        s.DemtTop = s.DemtBtm = 120;
        s.WidthTop = c.widthTop;
        s.WidthBtm = c.widthBtm;
        s.ZPosTop = c.zTop;
        s.ZPosBtm = c.zBtm;
        s.TotalCoils = c.turns;
        const spyr_mesh::SpringFacts f = spyr_mesh::SpringFactsOf(s, spyr_mesh::MeshStats{}, 0);
        EXPECT_NEAR(f.turns, c.turns, 1e-12) << c.what;
        if (c.turns == 1.0f) {
            EXPECT_EQ(f.turns, 1.0) << c.what << ": the edge itself";
        }
        EXPECT_EQ(f.turnsOverlap, c.overlap) << c.what;
    }
}

// Arranged rows follow the helix while each is less than half a turn past
// the last; at half a turn, also where rounding leaves the step a hair
// either side of pi, they stand in one plane through the axis. Rows whole
// turns apart draw no turn, however their angles round.
TEST(SpringFactsEdges, RowsFollowTheHelixBelowHalfATurn) {
    const struct {
        const char* what;
        std::int32_t clockwize;
        float coils;
        bool follow;
        double drawn;  // the turns the rows draw, where they do not follow; NaN: some
    } cases[] = {
        {"2.002 rows a turn", 1, 2.002f, true, NAN},
        {"half a turn a row", 1, 2.0f, false, 0},
        {"1.998 rows a turn", 1, 1.998f, false, NAN},
        // 22 pi / 22 is pi less 4.4e-16, 26 pi / 26 pi and 4.4e-16.
        {"half a turn rounded under", 11, 22.0f, false, 0},
        {"half a turn rounded over", 13, 26.0f, false, 0},
        // Each row 1000 turns past the last: the angles round by 3e-11.
        {"a thousand whole turns a row", 1000, 1.0f, false, 0},
    };
    for (const auto& c : cases) {
        spyr::ShapeSettingsRecord s{};
        spyr::SetDefaultSettings(s);
        s.ShapeArranged = true;
        s.Clockwize = c.clockwize;
        s.TotalCoils = c.coils;
        const spyr_mesh::SpringFacts f = spyr_mesh::SpringFactsOf(s, spyr_mesh::MeshStats{}, 0);
        EXPECT_EQ(f.rowsFollowHelix, c.follow) << c.what;
        if (!std::isnan(c.drawn)) {
            EXPECT_EQ(f.turns, c.drawn) << c.what;
        } else {
            EXPECT_GT(f.turns, 0) << c.what;
        }
    }
}

// Faces that share a vertex are never a crossing, however many share it:
// the two that pass through each other here meet at the fan's centre,
// which 72 faces share, more than the search marks without a look.
TEST(MeshMeasure, FacesThatShareAVertexDoNotCross) {
    for (const int fan : {0, 70}) {
        spyr_mesh::Mesh mesh;
        mesh.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1.5, 0.5, -1}, {1.5, 0.5, 1}};
        mesh.triangles = {{0, 1, 2}, {0, 3, 4}};
        // A steep cone above them, from the same centre.
        for (int k = 0; k < fan; ++k) {
            const double a = 2 * 3.141592653589793 * k / fan;
            mesh.vertices.push_back({10 * std::cos(a), 10 * std::sin(a), 50});
        }
        for (int k = 0; k < fan; ++k) {
            const auto first = static_cast<std::uint32_t>(5 + k), next = static_cast<std::uint32_t>(5 + (k + 1) % fan);
            mesh.triangles.push_back({0, first, next});
        }
        EXPECT_EQ(spyr_mesh::CountCrossings(mesh), 0u) << fan + 2 << " faces round the centre";
        // Apart by a hair below the centre, the same two cross.
        mesh.vertices.push_back({0, 0, -1e-9});
        mesh.triangles[1] = {static_cast<std::uint32_t>(mesh.vertices.size() - 1), 3, 4};
        EXPECT_EQ(spyr_mesh::CountCrossings(mesh), 1u) << fan + 2 << " faces round the centre";
    }
}

// A coil of no turns lies in the plane y = 0 and has no outside to point
// to: it keeps the winding of a coil of a tenth of a turn, closed or open.
TEST(MeshMeasure, ACoilOfNoTurnsIsWoundAsOneOfATenth) {
    TempDir temp;
    for (const char* open : {"0", "1"}) {
        spyr_mesh::Mesh meshes[2];
        for (int k = 0; k < 2; ++k) {
            Record record;
            const std::string turns = k == 0 ? "0" : "1";
            Exec(temp.Write("coil.ini", std::string("[Setup]\nisCylinder=") + open + "\nTotalCoils=" + turns + "\n"),
                 record);
            meshes[k] = spyr_mesh::BuildMesh(*record);
        }
        ASSERT_FALSE(meshes[0].triangleGridPoints.empty()) << "isCylinder=" << open;
        EXPECT_TRUE(meshes[0].triangleGridPoints == meshes[1].triangleGridPoints) << "isCylinder=" << open;
    }
}

// What BuildMesh measures of the surface it makes is what measuring that
// surface gives, also where it turned the faces over to point outward.
TEST(MeshMeasure, TheBuiltSurfaceIsTheOneMeasured) {
    TempDir temp;
    const char* const settings[] = {"",
                                    "Clockwize=-1",
                                    "DemtTop=0\nDemtBtm=0",
                                    "WidthTop=400\nZPosTop=0",
                                    "WidthTop=-3\nZPosTop=-100",
                                    "Clockwize=-3",
                                    "isCylinder=1\nTotalCoils=-25"};
    for (const char* text : settings) {
        Record record;
        Exec(temp.Write("coil.ini", std::string("[Setup]\n") + text + "\n"), record);
        spyr_mesh::MeshStats built;
        const spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(*record, built);
        const spyr_mesh::MeshStats measured = spyr_mesh::MeasureSurface(mesh);
        EXPECT_EQ(built.volume, measured.volume) << text;
        EXPECT_EQ(built.area, measured.area) << text;
        EXPECT_EQ(built.closed, measured.closed) << text;
        EXPECT_EQ(built.openEdges + built.sharedEdges + built.flippedEdges,
                  measured.openEdges + measured.sharedEdges + measured.flippedEdges)
            << text;
    }
}

// A scale's findings at the edges of the number types. The default coil's
// largest coordinate is 1 (its first body row's top), so the scale is the
// scaled coil's largest coordinate; its volume is 0.38 of the scale cubed.
TEST(ScaleEdges, FindingsAtTheEdgesOfTheNumberTypes) {
    using spyr_mesh::FindingCode;
    const double fltMin = std::numeric_limits<float>::min(), dblMin = std::numeric_limits<double>::min();
    const double fltMax = std::numeric_limits<float>::max(), dblMax = std::numeric_limits<double>::max();
    const FindingCode floatsSubnormal = FindingCode::FloatsSubnormal, forFloats = FindingCode::ScaleTooLargeForFloats;
    const struct {
        const char* what;
        double scale;
        std::vector<FindingCode> found;
        bool checksHold;  // the fourth power of the coordinates is a normal double
    } cases[] = {
        {"a float's smallest normal", fltMin, {}, true},
        {"just below it", std::nextafter(fltMin, 0.0), {floatsSubnormal}, true},
        {"a float's largest", fltMax, {}, true},
        {"just above it", std::nextafter(fltMax, dblMax), {forFloats}, true},
        {"the fourth power's smallest normal", 0x1p-255, {floatsSubnormal}, true},
        {"the fourth power below it", 0x1p-256, {floatsSubnormal}, false},
        {"the fourth power's largest", 0x1p255, {forFloats}, true},
        {"the fourth power beyond it", 0x1p256, {forFloats}, false},
        {"the volume a normal double", 0x1p-340, {floatsSubnormal}, false},
        {"the volume below the normal doubles", 0x1p-341, {floatsSubnormal, FindingCode::VolumeSubnormal}, false},
        {"a double's smallest normal", dblMin, {floatsSubnormal, FindingCode::VolumeSubnormal}, false},
        {"just below it",
         std::nextafter(dblMin, 0.0),
         {floatsSubnormal, FindingCode::DoublesSubnormal, FindingCode::VolumeSubnormal},
         false},
        {"the volume a finite double", 0x1p341, {forFloats}, false},
        // Refused: nothing after it is judged.
        {"the volume beyond the doubles", 0x1p342, {forFloats, FindingCode::VolumeTooLarge}, true},
    };
    TempDir temp;
    Record record;
    ExecNullPath(record);
    const spyr_mesh::Mesh model = spyr_mesh::BuildMesh(*record);
    const spyr_mesh::MeshStats shape = spyr_mesh::MeasureSurface(model);
    ASSERT_EQ(shape.max.z, 1.0);
    ASSERT_TRUE(shape.min.x >= -1 && shape.min.y >= -1 && shape.min.z >= -1 && shape.max.x <= 1 && shape.max.y <= 1);
    for (const auto& c : cases) {
        spyr_mesh::Mesh mesh = model;
        spyr_mesh::ScaleMesh(mesh, c.scale);
        const spyr_mesh::ScaleVerdict v = spyr_mesh::CheckScale(shape, spyr_mesh::MeasureSurface(mesh), c.scale);
        std::vector<FindingCode> found;
        for (const spyr_mesh::Finding& f : v.findings) found.push_back(f.code);
        EXPECT_TRUE(found == c.found) << c.what << ": " << found.size() << " findings";
        EXPECT_EQ(v.checksHold, c.checksHold) << c.what;
    }
    // A coil of no volume has none to lose.
    const std::string flat = "[Setup]\nTotalCoils=0\n";
    Record none;
    Exec(temp.Write("flat.ini", flat), none);
    spyr_mesh::Mesh flatMesh = spyr_mesh::BuildMesh(*none);
    const spyr_mesh::MeshStats flatShape = spyr_mesh::MeasureSurface(flatMesh);
    ASSERT_EQ(flatShape.volume, 0.0);
    EXPECT_TRUE(spyr_mesh::CheckScale(flatShape, flatShape, 1).findings.empty());
    // Nor one all at the origin any size: no tube, no helix, both ends at
    // the middle height.
    Record point;
    Exec(temp.Write("point.ini", "[Setup]\nWidthTop=0\nWidthBtm=0\nDemtTop=0\nDemtBtm=0\nZPosTop=128\nZPosBtm=128\n"),
         point);
    spyr_mesh::Mesh pointMesh = spyr_mesh::BuildMesh(*point);
    const spyr_mesh::MeshStats pointShape = spyr_mesh::MeasureSurface(pointMesh);
    ASSERT_TRUE(pointShape.min.x == 0 && pointShape.max.x == 0 && pointShape.min.z == 0 && pointShape.max.z == 0);
    spyr_mesh::ScaleMesh(pointMesh, 10);
    EXPECT_TRUE(spyr_mesh::CheckScale(pointShape, spyr_mesh::MeasureSurface(pointMesh), 10).findings.empty());
}

}  // namespace
}  // namespace spyr_test
