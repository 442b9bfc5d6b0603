// The three exported entry points, called through the loaded library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "PluginLibrary.h"
#include "TempDir.h"

namespace spyr_test {
namespace {

// Drives the plug-in's name, registration and exec entry points as a host would and checks what
// they hand back. Exec tests write settings into a temporary directory, run them into a Record
// filled beforehand with a known byte, and then look at single values, at untouched bytes or at
// whether two records hold the same coil. Narrow makes the 16-bit strings comparable; it stops at
// the first non-ASCII unit and appends a marker, so such a string can't equal the expected text.
std::string Narrow(const SpyrChar16* s) {
    std::string out;
    for (; *s != 0; ++s) {
        if (*s > 0x7F) return out + "<non-ASCII>";
        out.push_back(static_cast<char>(*s));
    }
    return out;
}

TEST(PluginName, SameConstantEveryCall) {
    const Plugin& p = LoadPlugin();
    const SpyrChar16* first = p.name();
    // Compares addresses, not text: the name must stay in one place between calls.
    EXPECT_EQ(first, p.name());
    const SpyrChar16 expected[] = {'S', 'p', 'y', 'r', ',', '3', 0};
    // The size includes the terminating zero, so a longer name with the same beginning fails.
    EXPECT_EQ(std::memcmp(first, expected, sizeof expected), 0);
}

TEST(PluginRegistration, OverwritesAllSixValues) {
    const Plugin& p = LoadPlugin();
    // Every output starts with a value the plug-in does not return, so one left unwritten shows
    // up.
    const SpyrChar16 junk[] = {'j', 0};
    const SpyrChar16 *v1 = junk, *v2 = junk, *code = junk, *v4 = junk;
    std::int32_t v5 = -7;
    double date = -1.0;
    EXPECT_EQ(p.rgst(&v1, &v2, &code, &v4, &v5, &date), 0u);
    EXPECT_EQ(Narrow(v1), "KM2");
    EXPECT_EQ(Narrow(v2), "-SPYR");
    EXPECT_EQ(Narrow(v4), "PG_Spyr");
    EXPECT_EQ(v5, 0);
    EXPECT_EQ(date, 40063.07061342592);
    std::uint64_t bits;
    std::memcpy(&bits, &date, sizeof bits);
    // The bit pattern pins the double exactly, whatever the decimal literal above is rounded to.
    EXPECT_EQ(bits, 0x40E38FE242771660ULL);

    const std::string id = Narrow(code);
    ASSERT_EQ(id.size(), 32u) << id;
    bool upper = false, lower = false, digit = false;
    for (char c : id) {
        upper |= c >= 'A' && c <= 'Z';
        lower |= c >= 'a' && c <= 'z';
        digit |= c >= '0' && c <= '9';
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << id;
    }
    EXPECT_TRUE(upper && lower && digit) << id;

    // The same addresses every time.
    const SpyrChar16 *w1, *w2, *wcode, *w4;
    p.rgst(&w1, &w2, &wcode, &w4, &v5, &date);
    // The outputs were uninitialised before the second call, so equal pointers can only come from
    // the plug-in.
    EXPECT_TRUE(w1 == v1 && w2 == v2 && wcode == code && w4 == v4);
}

TEST(PluginExec, NullAndEmptyPathGiveTheDefaultCoil) {
    // Different fill bytes keep leftover contents from making the two records look alike.
    Record viaNull(0x11), viaEmpty(0x77);
    ExecNullPath(viaNull);
    Exec("", viaEmpty);
    EXPECT_EQ(viaNull->SurfaceKind, 0);
    EXPECT_EQ(viaNull->ProfileCount, 33);
    EXPECT_EQ(viaNull->RowCount, 33);
    // The default coil by hand: x is 234 / 256 and z is (128 - 10) / 128. The next row lies half a
    // tube radius lower, 10 / 256, which gives 0.8828125.
    EXPECT_EQ(viaNull->Grid[0][0].x, 0.9140625);
    EXPECT_EQ(viaNull->Grid[0][0].z, 0.921875);
    EXPECT_EQ(viaNull->Grid[0][1].z, 0.8828125);
    EXPECT_TRUE(viaNull.SameCoil(viaEmpty));
}

// Only bytes 0 and 4-11 and the grid entries in range may change, whatever
// the host had put into the record.
TEST(PluginExec, TouchesOnlyTheHeaderAndTheWrittenGrid) {
    TempDir dir;
    const struct {
        const char* settings;
        int nu, nv, kind;
    } cases[] = {
        {"CoilAR=0", 33, 33, 0},
        {"CoilAR=1", 65, 17, 0},
        {"CoilAR=2", 129, 9, 0},
        {"CoilAR=3", 257, 5, 0},
        {"CoilAR=4", 17, 65, 0},
        {"CoilAR=5", 9, 129, 0},
        {"CoilAR=6", 5, 257, 0},
        {"CoilAR=-1", 33, 33, 0},
        {"CoilAR=7", 33, 33, 0},
        {"CoilAR=3\nisCylinder=1", 257, 5, 3},
        {"CoilAR=6\nisCylinder=1", 5, 257, 3},
        {"CoilAR=1\nShapeNum=5\nShapeCrystallized=1", 65, 17, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write("s.ini", std::string("[Setup]\n") + c.settings + "\n");
        // Several fills are needed because a stray write is invisible when it happens to store the
        // fill value itself.
        for (const unsigned char fill :
             {static_cast<unsigned char>(0x00), static_cast<unsigned char>(0xA5), static_cast<unsigned char>(0xFF)}) {
            Record r(fill);
            Exec(path, r);
            EXPECT_EQ(r->SurfaceKind, c.kind) << c.settings;
            EXPECT_EQ(r->ProfileCount, c.nu) << c.settings;
            EXPECT_EQ(r->RowCount, c.nv) << c.settings;
            const unsigned char* b = r.bytes();
            for (std::size_t i : {1, 2, 3}) EXPECT_EQ(b[i], fill);
            // Asserts rather than expects, so one stray write doesn't print a failure for each
            // byte.
            for (std::size_t i = 12; i < SPYR_OFFSET_GRID; ++i) ASSERT_EQ(b[i], fill) << c.settings << " byte " << i;
            for (int u = 0; u < SPYR_GRID_MAX; ++u) {
                for (int v = 0; v < SPYR_GRID_MAX; ++v) {
                    // Entries are skipped only when both indices are in range. For the 257 x 5
                    // grid, entry 0,5 is already outside and must keep the fill.
                    if (u < c.nu && v < c.nv) continue;
                    const unsigned char* e = b + SPYR_GRID_OFFSET(u, v);
                    for (int k = 0; k < SPYR_POINT_SIZE; ++k) {
                        ASSERT_EQ(e[k], fill) << c.settings << " entry " << u << "," << v;
                    }
                }
            }
            // The complement differs from the first fill in every bit, for example 0xA5 against
            // 0x5A.
            Record other(static_cast<unsigned char>(~fill));
            Exec(path, other);
            EXPECT_TRUE(r.SameCoil(other)) << "the record's old contents must not matter";
        }
    }
}

TEST(PluginExec, EveryCallStartsFromTheDefaults) {
    TempDir dir;
    const std::string plain = dir.Write("plain.ini", "[Setup]\nWidthTop=30\n");
    // These values get clamped: width 90 brings the diameter from 250 down to 164 and raises
    // ZPosTop from 0 to 45. Had the clamped values or CoilAR stayed behind, the next call would
    // show them.
    const std::string clamping =
        dir.Write("clamping.ini", "[Setup]\nWidthTop=90\nDemtTop=250\nZPosTop=0\nZPosBtm=255\nCoilAR=4\n");
    Record first, afterClamp, again;
    Exec(plain, first);
    Exec(clamping, afterClamp);
    Exec(plain, again);
    // Proves that the call in between really made another coil; without that the comparison below
    // would say nothing.
    EXPECT_FALSE(first.SameCoil(afterClamp));
    EXPECT_TRUE(first.SameCoil(again));
    Record defaults, defaultsAgain;
    ExecNullPath(defaults);
    Exec(clamping, afterClamp);
    ExecNullPath(defaultsAgain);
    EXPECT_TRUE(defaults.SameCoil(defaultsAgain));
}

TEST(PluginExec, ReadsTheSettingsFileAndLeavesItAsItWas) {
    const std::string text = ReadBytes(SPYR_FIXTURES "/typical.ini");
    TempDir dir;
    // Works on a copy, so a plug-in that did write to its settings file would not spoil the
    // fixture.
    const std::string path = dir.Write("typical.ini", text);
    Record r;
    Exec(path, r);
    EXPECT_EQ(ReadBytes(path), text);
    EXPECT_EQ(r->ProfileCount, 17);
    EXPECT_EQ(r->RowCount, 65);
    // Clockwize -1 with DemtTop 200: row 0 sits at x = -200 / 256.
    EXPECT_EQ(r->Grid[0][0].x, -200 / 256.0);
    EXPECT_EQ(r->Grid[0][0].z, (128 - 15) / 128.0);  // ZPosTop 12 raised to 15 by WidthTop 30

    const std::string missing = dir.File("missing.ini");
    Record d;
    Exec(missing, d);
    EXPECT_EQ(d->ProfileCount, 33);
    // The run must fall back to the default grid without creating the file.
    EXPECT_NE(::access(missing.c_str(), F_OK), 0) << "a missing settings file stays missing";
}

}  // namespace
}  // namespace spyr_test
