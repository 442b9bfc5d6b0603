// Write3mf's packages opened by Debian's PrusaSlicer (`--info`): the coil
// stands where the mesh's bounding box is, at its size, holds its volume and
// is manifold, in one part with all of its faces. The mesh is written
// straight from BuildMesh, in millimetres (x 10) and in model units, which
// the package calls millimetres too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "PluginLibrary.h"
#include "PrusaSlicer.h"
#include "RequireTool.h"
#include "RunSpyr.h"
#include "TempDir.h"
#include "mesh/Mesh.h"
#include "mesh/MeshWriters.h"

namespace spyr_test {
namespace {

// Each row runs one chain: settings file, Exec, BuildMesh, optional ScaleMesh, Measure, Write3mf,
// PrusaSlicer. What Measure says of the mesh in memory is the expected value for what the slicer
// reads back from the package.
TEST(ThreeMfSlicer, PrusaSlicerOpensTheCoilAsMeshed) {
    const std::string prusa = FindPrusaSlicer();
    SPYR_REQUIRE_TOOL(prusa, "prusa-slicer");
    const struct {
        const char* what;
        // Appended straight after "[Setup]\n", so each key needs its own line end; an empty string
        // leaves the section without keys.
        const char* setup;  // lines of [Setup]
        double scale;       // millimetres per model unit; 0: left in model units
    } rows[] = {
        {"defaults in millimetres", "", 10},
        {"defaults in model units", "", 0},
        {"turned the other way", "Clockwize=-1\n", 10},
        {"conical, 17 x 65", "DemtTop=200\nDemtBtm=40\nTotalCoils=120\nCoilAR=4\n", 10},
        {"octagon, 5 x 257", "ShapeNum=6\nCoilAR=6\n", 10},
    };
    for (const auto& row : rows) {
        TempDir dir;
        Record record;
        Exec(dir.Write("coil.ini", std::string("[Setup]\n") + row.setup), record);
        spyr_mesh::Mesh mesh = spyr_mesh::BuildMesh(*record);
        // Zero skips the call; scaling by it would collapse the mesh to a point.
        if (row.scale > 0) spyr_mesh::ScaleMesh(mesh, row.scale);
        // Measured after scaling, so the figures are in the units the package holds: at 10,
        // lengths grow tenfold and the volume a thousandfold.
        const spyr_mesh::MeshStats stats = spyr_mesh::Measure(mesh);
        // An open mesh encloses no definite volume to compare. A failure here ends the test, later
        // rows included.
        ASSERT_TRUE(stats.closed) << row.what;
        const std::string file = dir.Write("coil.3mf", spyr_mesh::Write3mf(mesh));

        const RunResult p = RunPrusaSlicer(prusa, {"--info", file}, dir.path());
        ASSERT_EQ(p.status, 0) << row.what << ": " << p.err;
        // Not const, because operator[] is used below: a missing key reads as an empty string and
        // fails its comparison.
        std::map<std::string, std::string> info = PrusaInfo(p.out);
        EXPECT_EQ(info["manifold"], "yes") << row.what << ": " << p.out;
        EXPECT_EQ(info["number_of_parts"], "1") << row.what << ": " << p.out;
        EXPECT_EQ(info["number_of_facets"], std::to_string(mesh.triangles.size())) << row.what << ": " << p.out;
        // The file holds floats; PrusaSlicer prints six decimals.
        const auto expectNear = [&](const char* field, double mine) {
            // Checked before the lookup, since std::stod throws on the empty string a missing key
            // would give. Inside the lambda, ASSERT leaves only the lambda, so the remaining
            // fields are still compared.
            ASSERT_EQ(info.count(field), 1u) << row.what << ": " << field << " missing: " << p.out;
            // The relative part covers float rounding, the fixed part the printed decimals and
            // values near zero: 250 may differ by 0.000251, 0 by 0.000001.
            EXPECT_NEAR(std::stod(info[field]), mine, 1e-6 * std::fabs(mine) + 1e-6) << row.what << ": " << field;
        };
        expectNear("size_x", stats.max.x - stats.min.x);
        expectNear("size_y", stats.max.y - stats.min.y);
        expectNear("size_z", stats.max.z - stats.min.z);
        // Sizes alone would also match a coil that had been moved; the corners pin its position.
        expectNear("min_x", stats.min.x);
        expectNear("min_y", stats.min.y);
        expectNear("min_z", stats.min.z);
        expectNear("max_x", stats.max.x);
        expectNear("max_y", stats.max.y);
        expectNear("max_z", stats.max.z);
        ASSERT_EQ(info.count("volume"), 1u) << row.what << ": " << p.out;
        // Looser than for lengths, because a volume multiplies three of them and their relative
        // errors add up.
        EXPECT_NEAR(std::stod(info["volume"]), stats.volume, 1e-5 * stats.volume + 1e-6) << row.what;
        // Two zero volumes would pass the comparison above.
        EXPECT_GT(stats.volume, 0) << row.what;
        std::printf("  %s: PrusaSlicer %s x %s x %s, volume %s; the mesh %.6f x %.6f x %.6f, volume %.6f\n", row.what,
                    info["size_x"].c_str(), info["size_y"].c_str(), info["size_z"].c_str(), info["volume"].c_str(),
                    stats.max.x - stats.min.x, stats.max.y - stats.min.y, stats.max.z - stats.min.z, stats.volume);
    }
}

// spyr's own 3MF, at the size and volume its --info gives: a slicer opens
// the coil in millimetres with no question.
TEST(ThreeMfSlicer, SpyrWritesTheCoilAtTheSizeItsInfoGives) {
    const std::string prusa = FindPrusaSlicer();
    SPYR_REQUIRE_TOOL(prusa, "prusa-slicer");
    for (const char* scale : {"10", "2.5"}) {
        TempDir dir;
        const std::string file = dir.File("coil.3mf");
        // One run both writes the file and prints the figures, so both describe the same coil.
        const RunResult spyr = RunSpyr({"-o", file, "--scale", scale, "--info"}, dir.path());
        ASSERT_EQ(spyr.status, 0) << spyr.err;
        // Minimum and maximum alternate by axis: x in 0 and 1, y in 2 and 3, z in 4 and 5.
        double box[6] = {}, volume = 0;
        const std::size_t at = spyr.out.find("bounding box: ");
        ASSERT_NE(at, std::string::npos) << spyr.out;
        // Six conversions mean that every bound was read.
        ASSERT_EQ(std::sscanf(spyr.out.c_str() + at, "bounding box: [%lf, %lf] x [%lf, %lf] x [%lf, %lf]", &box[0],
                              &box[1], &box[2], &box[3], &box[4], &box[5]),
                  6)
            << spyr.out;
        // The leading line break ties the match to the start of a line, so the same word inside
        // another line is not taken.
        const std::size_t v = spyr.out.find("\nvolume: ");
        ASSERT_NE(v, std::string::npos) << spyr.out;
        ASSERT_EQ(std::sscanf(spyr.out.c_str() + v, "\nvolume: %lf", &volume), 1) << spyr.out;

        const RunResult p = RunPrusaSlicer(prusa, {"--info", file}, dir.path());
        ASSERT_EQ(p.status, 0) << p.err;
        std::map<std::string, std::string> info = PrusaInfo(p.out);
        EXPECT_EQ(info["manifold"], "yes") << p.out;
        const char* const sizes[] = {"size_x", "size_y", "size_z"};
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(info.count(sizes[k]), 1u) << p.out;
            // For k = 1 this is box[3] - box[2], the extent in y.
            const double mine = box[2 * k + 1] - box[2 * k];
            EXPECT_NEAR(std::stod(info[sizes[k]]), mine, 1e-6 * mine + 1e-6) << scale << ": " << sizes[k];
        }
        ASSERT_EQ(info.count("volume"), 1u) << p.out;
        // Purely relative: a volume of 1000 may differ by 0.01.
        EXPECT_NEAR(std::stod(info["volume"]), volume, 1e-5 * volume) << scale;
        std::printf("  spyr --scale %s: PrusaSlicer %s x %s x %s mm, volume %s; --info %.6f x %.6f x %.6f, %.6f\n",
                    scale, info["size_x"].c_str(), info["size_y"].c_str(), info["size_z"].c_str(),
                    info["volume"].c_str(), box[1] - box[0], box[3] - box[2], box[5] - box[4], volume);
    }
}

}  // namespace
}  // namespace spyr_test
