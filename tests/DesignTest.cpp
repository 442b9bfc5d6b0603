// A spring in millimetres through the C interface, both ways: the keys and
// scale spyr_design_spring gives make, through the real plug-in, a coil
// whose facts are within half a key step of every size asked; a size that
// cannot be made is named with the nearest that can, and that one is made.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "TempDir.h"
#include "capi/spyr_mesh.h"

namespace spyr_test {
namespace {

using Coil = std::unique_ptr<spyr_coil, decltype(&spyr_coil_free)>;
using Design = std::unique_ptr<spyr_design, decltype(&spyr_free)>;

Design Designed(const spyr_spring& spring) {
    spyr_error* error = nullptr;
    Design d(spyr_design_spring(&spring, &error), &spyr_free);
    EXPECT_TRUE(d) << spyr_error_message(error);
    spyr_error_free(error);
    return d;
}

// The design's settings file, as a host saves it, made into a coil at the
// scale it keeps.
Coil Made(const spyr_design& d) {
    spyr_error* error = nullptr;
    char* text = spyr_settings_text_scaled(d.values, 14, d.scale, ".", &error);
    EXPECT_NE(text, nullptr) << spyr_error_message(error);
    const std::string bytes = text != nullptr ? text : "";
    spyr_free(text);
    Coil coil(spyr_coil_generate_text_file_scale(LoadPlugin().exec, bytes.data(), bytes.size(), 0, &error),
              &spyr_coil_free);
    EXPECT_TRUE(coil) << spyr_error_message(error);
    spyr_error_free(error);
    return coil;
}

std::vector<std::string> FindingNames(const spyr_coil* coil) {
    size_t n = 0;
    const spyr_finding* f = spyr_coil_findings(coil, &n);
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back(spyr_finding_name(f[i].code));
    return names;
}

spyr_spring Spring(double outer, double wire, double height, double turns) {
    spyr_spring s{};
    s.coil_top = s.coil_btm = outer;
    s.wire_top = s.wire_btm = wire;
    s.free_height = height;
    s.turns = turns;
    s.direction = 1;
    s.resolution = -1;
    return s;
}

struct Case {
    const char* what;
    spyr_spring spring;
    std::vector<std::pair<spyr_size, spyr_design_code>> unmet;  // the rest are met
    std::vector<std::string> findings;                          // the coil's
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto add = [&](const char* what, spyr_spring s, std::vector<std::pair<spyr_size, spyr_design_code>> unmet = {},
                   std::vector<std::string> findings = {}) {
        cases.push_back({what, s, unmet, findings});
    };
    add("a maker's spring: 20 mm across, 30 mm tall, 2 mm wire, 6 turns", Spring(20, 2, 30, 6));
    spyr_spring s = Spring(10, 1, 40, 8);
    s.mean = 1;
    add("mean diameters", s);
    s = Spring(30, 2, 50, 7);
    s.coil_btm = 12;
    s.wire_btm = 1.2;
    add("conical, the wire thinning", s);
    s = Spring(20, 2, 30, 0);
    s.pitch = 5;
    add("a pitch instead of turns", s);
    s = Spring(20, 2, 30, 6);
    s.direction = -1;
    add("the other way round", s);
    add("tiny", Spring(0.2, 0.02, 0.5, 4));
    add("huge", Spring(5000, 400, 20000, 10));
    add("one turn", Spring(40, 4, 20, 1));
    add("half a turn", Spring(40, 4, 10, 0.5));
    s = Spring(20, 3, 30, 5);
    s.corners = 4;
    add("a square wire", s);
    s = Spring(20, 12, 30, 5);
    s.coil_btm = 12;
    s.wire_top = 3;
    s.wire_btm = 2;
    s.corners = 3;
    s.rotated = 1;
    s.open = 1;
    add("an open coil of a turned triangle", s, {}, {"open-cylinder"});
    s = Spring(25, 2, 30, 5);
    s.corners = 8;
    add("an octagon", s);
    s = Spring(20, 2, 30, 6);
    s.resolution = 0;
    add("a resolution asked for, too coarse for the turns", s, {}, {"helix-coarse"});

    add("a coil narrower than twice its wire", Spring(3, 2, 30, 6),
        {{SPYR_SIZE_OUTER_TOP, SPYR_DESIGN_CROSSES_AXIS}, {SPYR_SIZE_OUTER_BTM, SPYR_DESIGN_CROSSES_AXIS}});
    add("lower than its wire", Spring(20, 2, 1, 0.5), {{SPYR_SIZE_FREE_HEIGHT, SPYR_DESIGN_TOO_SHORT}});
    add("more turns than the height holds apart", Spring(20, 2, 30, 30),
        {{SPYR_SIZE_TURNS, SPYR_DESIGN_TURNS_OVERLAP}});
    s = Spring(20, 2, 30, 0);
    s.pitch = 1;
    add("a pitch below the wire", s, {{SPYR_SIZE_PITCH, SPYR_DESIGN_TURNS_OVERLAP}});
    add("more turns than the rows follow", Spring(20, 1, 100, 80), {{SPYR_SIZE_TURNS, SPYR_DESIGN_TOO_MANY_TURNS}},
        {"helix-coarse"});
    // 33 x 33 has 28 body steps: three rows a turn follow 9.3 turns.
    s = Spring(20, 1, 100, 9.3);
    s.resolution = 0;
    add("as many turns as the rows of a resolution asked follow", s, {}, {"helix-coarse"});
    s.turns = 10;
    add("more turns than they follow", s, {{SPYR_SIZE_TURNS, SPYR_DESIGN_TOO_MANY_TURNS}}, {"helix-coarse"});
    add("a wire finer than a step", Spring(100, 0.01, 30, 6),
        {{SPYR_SIZE_WIRE_TOP, SPYR_DESIGN_BELOW_STEP}, {SPYR_SIZE_WIRE_BTM, SPYR_DESIGN_BELOW_STEP}});
    add("a coil and wire finer than a step of a tall spring", Spring(1, 0.1, 1000, 6),
        {{SPYR_SIZE_OUTER_TOP, SPYR_DESIGN_BELOW_STEP},
         {SPYR_SIZE_OUTER_BTM, SPYR_DESIGN_BELOW_STEP},
         {SPYR_SIZE_WIRE_TOP, SPYR_DESIGN_BELOW_STEP},
         {SPYR_SIZE_WIRE_BTM, SPYR_DESIGN_BELOW_STEP}});
    // At 10040 mm a model unit the coil is 1.275 steps across: less its wire's
    // one step, it would be none.
    add("a coil a step across in a tall spring", Spring(100, 1, 20000, 8),
        {{SPYR_SIZE_OUTER_TOP, SPYR_DESIGN_BELOW_STEP},
         {SPYR_SIZE_OUTER_BTM, SPYR_DESIGN_BELOW_STEP},
         {SPYR_SIZE_WIRE_TOP, SPYR_DESIGN_BELOW_STEP},
         {SPYR_SIZE_WIRE_BTM, SPYR_DESIGN_BELOW_STEP}});
    add("exactly as tall as its wire", Spring(20, 2, 2, 0.5));
    add("no wire", Spring(20, 0, 30, 6),
        {{SPYR_SIZE_WIRE_TOP, SPYR_DESIGN_NOT_POSITIVE}, {SPYR_SIZE_WIRE_BTM, SPYR_DESIGN_NOT_POSITIVE}});
    add("negative turns", Spring(20, 2, 30, -5), {{SPYR_SIZE_TURNS, SPYR_DESIGN_NOT_POSITIVE}});
    const std::vector<std::pair<spyr_size, spyr_design_code>> lengths = {
        {SPYR_SIZE_OUTER_TOP, SPYR_DESIGN_TOO_LARGE},
        {SPYR_SIZE_OUTER_BTM, SPYR_DESIGN_TOO_LARGE},
        {SPYR_SIZE_WIRE_TOP, SPYR_DESIGN_TOO_LARGE},
        {SPYR_SIZE_WIRE_BTM, SPYR_DESIGN_TOO_LARGE},
        {SPYR_SIZE_FREE_HEIGHT, SPYR_DESIGN_TOO_LARGE}};
    add("larger than floats hold", Spring(2e40, 2e39, 3e40, 6), lengths);
    std::vector<std::pair<spyr_size, spyr_design_code>> small = lengths;
    for (auto& size : small) size.second = SPYR_DESIGN_TOO_SMALL;
    add("smaller than floats keep", Spring(2e-40, 2e-41, 3e-40, 6), small);
    return cases;
}

double Asked(const spyr_spring& s, int size) {
    switch (size) {
        case SPYR_SIZE_OUTER_TOP:
        case SPYR_SIZE_MEAN_TOP: return s.coil_top;
        case SPYR_SIZE_OUTER_BTM:
        case SPYR_SIZE_MEAN_BTM: return s.coil_btm;
        case SPYR_SIZE_WIRE_TOP: return s.wire_top;
        case SPYR_SIZE_WIRE_BTM: return s.wire_btm;
        case SPYR_SIZE_FREE_HEIGHT: return s.free_height;
        case SPYR_SIZE_TURNS: return s.turns;
        default: return s.pitch;
    }
}

bool IsAsked(const spyr_spring& s, int size) {
    switch (size) {
        case SPYR_SIZE_OUTER_TOP:
        case SPYR_SIZE_OUTER_BTM: return !s.mean;
        case SPYR_SIZE_MEAN_TOP:
        case SPYR_SIZE_MEAN_BTM: return s.mean;
        case SPYR_SIZE_TURNS: return !(s.pitch > 0);
        case SPYR_SIZE_PITCH: return s.pitch > 0;
        default: return true;
    }
}

TEST(Design, TheKeysMakeWhatWasAskedWithinHalfAStep) {
    for (const Case& c : Cases()) {
        const Design d = Designed(c.spring);
        ASSERT_TRUE(d) << c.what;
        EXPECT_EQ(d->step, d->scale / 128) << c.what;
        bool met = true;
        for (int i = 0; i < SPYR_SIZE_COUNT; ++i) {
            spyr_design_code code = SPYR_DESIGN_MET;
            for (const auto& u : c.unmet) {
                if (u.first == i) code = u.second;
            }
            met = met && code == SPYR_DESIGN_MET;
            EXPECT_EQ(spyr_design_code_name(d->codes[i]), std::string(spyr_design_code_name(code)))
                << c.what << ": " << spyr_size_name(i);
            if (!IsAsked(c.spring, i)) continue;
            const double asked = Asked(c.spring, i), given = d->sizes[i];
            if (code == SPYR_DESIGN_MET) {
                // Turns are a decimal key: as exact as its float.
                const double within = i == SPYR_SIZE_TURNS ? 1e-6 * asked : d->step / 2 * (1 + 1e-9);
                EXPECT_LE(std::fabs(given - asked), within) << c.what << ": " << spyr_size_name(i);
                EXPECT_EQ(d->nearest[i], asked) << c.what;
            } else {
                EXPECT_EQ(d->nearest[i], given) << c.what << ": the keys make the nearest";
                EXPECT_NE(given, asked) << c.what;
            }
        }
        EXPECT_EQ(d->met, met ? 1 : 0) << c.what;
        EXPECT_GT(d->scale, 0) << c.what;

        // Through the plug-in: the coil of the saved file is the design.
        const Coil coil = Made(*d);
        ASSERT_TRUE(coil) << c.what;
        const spyr_facts& f = *spyr_coil_fact_values(coil.get());
        EXPECT_EQ(f.scale, d->scale) << c.what;
        EXPECT_EQ(f.scale_from_file, 1) << c.what;
        const struct {
            int size;
            double fact;
        } facts[] = {{SPYR_SIZE_OUTER_TOP, f.outer_top},
                     {SPYR_SIZE_OUTER_BTM, f.outer_btm},
                     {SPYR_SIZE_MEAN_TOP, f.coil_top},
                     {SPYR_SIZE_MEAN_BTM, f.coil_btm},
                     {SPYR_SIZE_WIRE_TOP, f.wire_top},
                     {SPYR_SIZE_WIRE_BTM, f.wire_btm},
                     {SPYR_SIZE_FREE_HEIGHT, f.free_height},
                     {SPYR_SIZE_TURNS, f.turns},
                     {SPYR_SIZE_PITCH, f.pitch}};
        for (const auto& fact : facts) {
            EXPECT_NEAR(fact.fact, d->sizes[fact.size], 1e-12 * std::fabs(d->sizes[fact.size]))
                << c.what << ": " << spyr_size_name(fact.size);
        }
        // The design measures the height as the scaled mesh does: each end
        // scaled, then apart.
        EXPECT_EQ(f.free_height, d->sizes[SPYR_SIZE_FREE_HEIGHT]) << c.what;
        EXPECT_EQ(FindingNames(coil.get()), c.findings) << c.what;
        if (c.findings.empty()) {
            EXPECT_EQ(f.closed, 1) << c.what;
        }
    }
}

// The resolution: the roundest wire with 16 rows a turn or more, else the
// most rows a turn that keep the wire's shape; `smooth` from 6 rows a turn.
TEST(Design, TheResolutionFollowsTheTurns) {
    const struct {
        int corners;
        double turns;
        int coilAR;
        int smooth;
    } cases[] = {
        {0, 0.5, 1, 1},
        {0, 1, 0, 1},
        {0, 3, 4, 1},
        {0, 6, 5, 1},
        {0, 10, 5, 1},
        {0, 20, 5, 1},
        {0, 30, 5, 0},
        {4, 6, 6, 1},  // a square keeps its corners at 5 points round
        {5, 6, 5, 1},  // a pentagon needs 9
        {8, 6, 5, 1},
        {3, 1, 6, 1},
        // 17 x 65 has 60 body steps: 16 rows a turn at 3.75 turns, fewer at 3.9.
        {0, 3.75, 4, 1},
        {0, 3.9, 5, 1},
    };
    // A triangle turned by half a corner keeps its corners at 4 points
    // round too, however its area rounds.
    spyr_spring turned = Spring(3, 3, 50, 4);
    turned.corners = 3;
    turned.rotated = 1;
    const Design t = Designed(turned);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->values[8], 6) << "a turned triangle";
    for (const auto& c : cases) {
        spyr_spring s = Spring(40, 1, 200, c.turns);
        s.corners = c.corners;
        const Design d = Designed(s);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->values[8], c.coilAR) << c.corners << " corners, " << c.turns << " turns";
        EXPECT_EQ(d->smooth, c.smooth) << c.corners << " corners, " << c.turns << " turns";
        EXPECT_GT(d->rows_per_turn, 0);
    }
}

// The scale is the smallest of four digits at which the keys fit: a coil
// of 1.984375 mm across, 254/128, fits diameter and wire in the 254 steps at
// exactly 1 mm a model unit. Six rows a turn are smooth.
TEST(Design, TheScaleIsTheSmallestThatFits) {
    const Design fits = Designed(Spring(254 / 128.0, 0.2, 1.5, 2));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->scale, 1.0);
    EXPECT_EQ(fits->values[5] + fits->values[1], 254) << "DemtTop and WidthTop";
    // 255/128 mm tall with a wire of 26 steps: the ends fill the 255 steps,
    // the top at 13, the bottom at 242.
    const Design tall = Designed(Spring(1, 0.2, 255 / 128.0, 2));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->scale, 1.0);
    EXPECT_EQ(tall->values[3], 13) << "ZPosTop";
    EXPECT_EQ(tall->values[4], 242) << "ZPosBtm";
    spyr_spring s = Spring(40, 1, 200, 10);
    s.resolution = 4;
    const Design six = Designed(s);
    ASSERT_TRUE(six);
    EXPECT_EQ(six->rows_per_turn, 6.0);
    EXPECT_EQ(six->smooth, 1);
}

// The direction is the plug-in's Clockwize: rising, a helix of 1 turns
// clockwise seen from above (left-handed), one of -1 counter-clockwise
// (right-handed), in the plug-in's own record.
TEST(Design, TheDirectionIsTheHelixsHand) {
    TempDir dir;
    for (const int direction : {1, -1}) {
        spyr_spring s = Spring(20, 2, 30, 3);
        s.direction = direction;
        const Design d = Designed(s);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->values[7], direction);
        spyr_error* error = nullptr;
        char* text = spyr_settings_text(d->values, 14, ".", &error);
        ASSERT_NE(text, nullptr);
        Record record;
        Exec(dir.Write("hand.ini", text), record);
        spyr_free(text);
        // The centres of two body rows, the upper one first.
        auto centre = [&](int v) {
            double x = 0, y = 0, z = 0;
            const int points = record->ProfileCount - 1;
            for (int u = 0; u < points; ++u) {
                x += record->Grid[u][v].x / points;
                y += record->Grid[u][v].y / points;
                z += record->Grid[u][v].z / points;
            }
            return std::array<double, 3>{x, y, z};
        };
        const auto upper = centre(2), lower = centre(3);
        ASSERT_GT(upper[2], lower[2]);
        // From the lower centre to the upper: counter-clockwise seen from
        // above when the cross product points up.
        const double turn = lower[0] * upper[1] - lower[1] * upper[0];
        EXPECT_EQ(turn < 0, direction == 1) << direction << ": 1 is left-handed, -1 right-handed";
    }
}

TEST(Design, WhatIsNoSpringIsAnError) {
    const spyr_spring good = Spring(20, 2, 30, 6);
    const struct {
        const char* what;
        spyr_spring spring;
        spyr_code code;
    } cases[] = {
        {"a NaN wire",
         [&] {
             spyr_spring s = good;
             s.wire_top = NAN;
             return s;
         }(),
         SPYR_ERROR_VALUE},
        {"an infinite height",
         [&] {
             spyr_spring s = good;
             s.free_height = INFINITY;
             return s;
         }(),
         SPYR_ERROR_VALUE},
        {"a NaN pitch",
         [&] {
             spyr_spring s = good;
             s.pitch = NAN;
             return s;
         }(),
         SPYR_ERROR_VALUE},
        {"a direction of 2",
         [&] {
             spyr_spring s = good;
             s.direction = 2;
             return s;
         }(),
         SPYR_ERROR_ARGUMENT},
        {"a direction of 0",
         [&] {
             spyr_spring s = good;
             s.direction = 0;
             return s;
         }(),
         SPYR_ERROR_ARGUMENT},
        {"2 corners",
         [&] {
             spyr_spring s = good;
             s.corners = 2;
             return s;
         }(),
         SPYR_ERROR_ARGUMENT},
        {"9 corners",
         [&] {
             spyr_spring s = good;
             s.corners = 9;
             return s;
         }(),
         SPYR_ERROR_ARGUMENT},
        {"resolution 7",
         [&] {
             spyr_spring s = good;
             s.resolution = 7;
             return s;
         }(),
         SPYR_ERROR_ARGUMENT},
        {"resolution -2",
         [&] {
             spyr_spring s = good;
             s.resolution = -2;
             return s;
         }(),
         SPYR_ERROR_ARGUMENT},
    };
    for (const auto& c : cases) {
        spyr_error* error = nullptr;
        EXPECT_EQ(spyr_design_spring(&c.spring, &error), nullptr) << c.what;
        EXPECT_EQ(spyr_error_code(error), c.code) << c.what;
        EXPECT_STRNE(spyr_error_message(error), "") << c.what;
        spyr_error_free(error);
    }
    spyr_error* error = nullptr;
    EXPECT_EQ(spyr_design_spring(nullptr, &error), nullptr);
    EXPECT_EQ(spyr_error_code(error), SPYR_ERROR_ARGUMENT);
    spyr_error_free(error);
}

TEST(Design, CodesAndSizesKeepTheirNumbersAndNames) {
    const char* const codes[] = {"met",           "not-positive",   "below-step", "crosses-axis", "too-short",
                                 "turns-overlap", "too-many-turns", "too-large",  "too-small"};
    for (int i = 0; i < 9; ++i) EXPECT_STREQ(spyr_design_code_name(i), codes[i]);
    EXPECT_STREQ(spyr_design_code_name(9), "");
    EXPECT_STREQ(spyr_design_code_name(-1), "");
    EXPECT_EQ(SPYR_DESIGN_TOO_SMALL, 8);
    const char* const sizes[] = {"outerTop", "outerBtm",   "meanTop", "meanBtm", "wireTop",
                                 "wireBtm",  "freeHeight", "turns",   "pitch"};
    for (int i = 0; i < SPYR_SIZE_COUNT; ++i) EXPECT_STREQ(spyr_size_name(i), sizes[i]);
    EXPECT_STREQ(spyr_size_name(SPYR_SIZE_COUNT), "");
}

}  // namespace
}  // namespace spyr_test
