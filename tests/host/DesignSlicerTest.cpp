// Springs designed in millimetres, their settings saved as a host saves
// them and made by spyr, held against PrusaSlicer: one manifold part the
// size asked, within half a key step (the outer diameter across the helix's
// rows as they fall).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "PrusaSlicer.h"
#include "RequireTool.h"
#include "RunSpyr.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"

namespace spyr_test {
namespace {

TEST(DesignSlicer, PrusaSlicerMeasuresTheSpringAsked) {
    const std::string prusa = FindPrusaSlicer();
    SPYR_REQUIRE_TOOL(prusa, "prusa-slicer");
    const struct {
        const char* what;
        double outer, wire, height, turns;
        int corners;
    } cases[] = {
        {"20 mm across, 30 mm tall, 2 mm wire, 6 turns", 20, 2, 30, 6, 0},
        {"a small one: 6 mm, 0.8 mm wire, 12 mm, 5 turns", 6, 0.8, 12, 5, 0},
        {"a square wire, 40 x 25 mm, 4 turns", 40, 3, 25, 4, 4},
    };
    for (const auto& c : cases) {
        spyr_spring s{};
        s.coil_top = s.coil_btm = c.outer;
        s.wire_top = s.wire_btm = c.wire;
        s.free_height = c.height;
        s.turns = c.turns;
        s.direction = -1;
        s.corners = c.corners;
        s.resolution = -1;
        spyr_error* error = nullptr;
        spyr_design* d = spyr_design_spring(&s, &error);
        ASSERT_NE(d, nullptr) << c.what << ": " << spyr_error_message(error);
        EXPECT_EQ(d->met, 1) << c.what;
        char* text = spyr_settings_text_scaled(d->values, 14, d->scale, ".", &error);
        ASSERT_NE(text, nullptr) << c.what;
        TempDir dir;
        const std::string ini = dir.Write("spring.ini", text), stl = dir.File("spring.stl");
        spyr_free(text);
        char scale[32];
        std::snprintf(scale, sizeof scale, "%.17g", d->scale);
        const RunResult r = RunSpyr({ini, "--scale", scale, "-o", stl}, dir.path());
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.what << ": no warning";

        const RunResult p = RunPrusaSlicer(prusa, {"--info", stl}, dir.path());
        ASSERT_EQ(p.status, 0) << c.what << ": " << p.err;
        std::map<std::string, std::string> info = PrusaInfo(p.out);
        EXPECT_EQ(info["manifold"], "yes") << c.what;
        EXPECT_EQ(info["number_of_parts"], "1") << c.what;
        // The STL's floats and PrusaSlicer's six decimals on top of half a
        // step.
        const double within = d->step / 2 + 1e-5 * c.height;
        EXPECT_NEAR(std::stod(info["size_z"]), c.height, within) << c.what;
        // Across, the rows stand at most half a row's angle off a diameter.
        const double shortest = c.outer * std::cos(M_PI / d->rows_per_turn);
        for (const char* across : {"size_x", "size_y"}) {
            const double size = std::stod(info[across]);
            EXPECT_LE(size, c.outer + within) << c.what << ": " << across;
            EXPECT_GE(size, shortest - within) << c.what << ": " << across;
        }
        spyr_free(d);
    }
}

}  // namespace
}  // namespace spyr_test
