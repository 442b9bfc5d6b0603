#include "mesh/SpringDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/ARSet.h"
#include "geometry/CoilPlan.h"
#include "geometry/Pi.h"
#include "geometry/wiSet.h"

namespace spyr_mesh {
namespace {

using spyr::ShapeSettingsRecord;

constexpr const char* kCodeNames[] = {"met",           "not-positive",   "below-step", "crosses-axis", "too-short",
                                      "turns-overlap", "too-many-turns", "too-large",  "too-small"};
constexpr const char* kSizeNames[] = {"outerTop", "outerBtm",   "meanTop", "meanBtm", "wireTop",
                                      "wireBtm",  "freeHeight", "turns",   "pitch"};
static_assert(sizeof kSizeNames / sizeof kSizeNames[0] == kDesignSizeCount, "a name for every size");

// A key step is 1/128 of a model unit: a width or diameter d is d / 128
// across, a height h is at (128 - h) / 128.
constexpr double kKeyUnits = 128;
// Room the generator's clamps leave: diameter plus width at most 254, a
// height between half its end's width and 255 minus that.
constexpr int kDiameterRoom = 254, kHeightRoom = 255;
// The file's unit of turns: TotalCoils holds tenths.
constexpr double kTenth = 0.1;
// Rows a turn at which a helix looks smooth: the resolution chosen gives
// them where it can.
constexpr double kSmoothRowsPerTurn = 16;
// The fewest rows a turn whose faces still go round the axis as a tube.
constexpr double kFewestRowsFollowed = 3;
// A round wire keeps its shape down to an octagon.
constexpr int kRoundWireSides = 8;

ShapeSettingsRecord BaseSettings(const SpringAsked& a, int coilAR) {
    ShapeSettingsRecord s{};
    spyr::SetDefaultSettings(s);
    s.Clockwize = a.direction;
    s.CoilAR = coilAR;
    s.ShapeNum = a.corners >= 3 ? a.corners - 2 : 0;
    s.ShapeRotated = a.rotated;
    s.isCylinder = a.open;
    spyr::ARSet(s.CoilAR, s.ProfileCount, s.RowCount);
    return s;
}

// What a resolution does to the asked cross-section: on the unit profile,
// its reach away from the axis (the outer diameter's) and towards it (what
// the centre line must clear) and along the axis, and the rows of the body.
struct Section {
    int coilAR = 0;
    int points = 0;  // around the wire
    int last = 0;    // body rows less one
    double outer = 1, inner = 1, yMax = 1, yMin = -1;
    bool keepsShape = true;
};

Section SectionOf(const SpringAsked& a, int coilAR) {
    const ShapeSettingsRecord s = BaseSettings(a, coilAR);
    spyr::ProfileBuffer profile;
    spyr::wiSet(s, profile);
    Section c;
    c.coilAR = coilAR;
    c.points = s.ProfileCount - 1;
    c.last = s.isCylinder ? s.RowCount - 1 : s.RowCount - 5;
    double xMax = -INFINITY, xMin = INFINITY;
    c.yMax = -INFINITY;
    c.yMin = INFINITY;
    double area = 0;  // twice the profile's, by the shoelace
    for (int u = 0; u < c.points; ++u) {
        const spyr::Dbl2D p = profile[u], q = profile[u + 1];
        xMax = std::max(xMax, p.x);
        xMin = std::min(xMin, p.x);
        c.yMax = std::max(c.yMax, p.y);
        c.yMin = std::min(c.yMin, p.y);
        area += p.x * q.y - q.x * p.y;
    }
    // A positive profile x points away from the axis, or towards it where
    // the helix winds the other way.
    c.outer = a.direction > 0 ? xMax : -xMin;
    c.inner = a.direction > 0 ? -xMin : xMax;
    if (a.corners >= 3) {
        // Every corner is there when the profile spans the whole polygon.
        const double whole = a.corners * std::sin(2 * spyr::kPi / a.corners);
        c.keepsShape = std::fabs(area) >= whole * (1 - 1e-9);
    } else {
        c.keepsShape = c.points >= kRoundWireSides;
    }
    return c;
}

// The roundest wire with kSmoothRowsPerTurn, else the most rows a turn that
// keep the cross-section's shape.
Section ChooseSection(const SpringAsked& a, double turns) {
    const double wanted = kSmoothRowsPerTurn;
    const Section* best = nullptr;
    Section all[7];
    for (int ar = 0; ar < 7; ++ar) all[ar] = SectionOf(a, ar);
    auto rows = [&](const Section& c) { return turns > 0 ? c.last / turns : static_cast<double>(c.last); };
    for (const Section& c : all) {
        if (!c.keepsShape || rows(c) < wanted) continue;
        // A polygon is whole at every resolution that keeps it: its helix
        // is what more points buy.
        const bool better = best == nullptr || (a.corners >= 3 ? c.last > best->last : c.points > best->points);
        if (better) best = &c;
    }
    if (best != nullptr) return *best;
    for (const Section& c : all) {
        if (c.keepsShape && (best == nullptr || c.last > best->last)) best = &c;
    }
    return best != nullptr ? *best : all[0];
}

// A number of four significant digits: `digits` (1000 to 9999, or one
// more after a carry) times ten to `exponent`, the double nearest to that
// decimal, so that the file writes it in those digits.
struct FourDigits {
    double digits;
    int exponent;
    double value() const {
        return exponent < 0 ? digits / std::pow(10.0, -exponent) : digits * std::pow(10.0, exponent);
    }
};

FourDigits RoundedUp(double v) {
    FourDigits f{0, static_cast<int>(std::floor(std::log10(v))) - 3};
    f.digits = std::ceil(v / std::pow(10.0, f.exponent) - 1e-9);
    while (f.value() < v) ++f.digits;
    return f;
}

int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// width / 2 rounded, a tie to the even neighbour: the generator's room
// above and below an end (checked against its clamps after).
int32_t Half(int32_t width) { return static_cast<int32_t>(std::nearbyint(width / 2.0)); }

// The lengths in millimetres as they will be made: each limited to what
// can be, its code set where it had to be.
struct Lengths {
    double wire[2], mean[2], outer[2];
    double height;
};

struct Keys {
    int32_t width[2], diameter[2], zTop, zBtm;
};

void Mark(DesignCode (&codes)[kDesignSizeCount], int size, DesignCode code) {
    if (codes[size] == DesignCode::Met) codes[size] = code;
}

// The integer keys at `scale`, each the nearest to its size; false when
// they do not fit the generator's room.
bool KeysAt(double scale, const SpringAsked& a, const Section& c, const Lengths& l,
            DesignCode (&codes)[kDesignSizeCount], Keys& k) {
    const double per = kKeyUnits / scale;
    const int coil[2] = {a.mean ? kMeanTop : kOuterTop, a.mean ? kMeanBtm : kOuterBtm};
    const int wire[2] = {kWireTop, kWireBtm};
    for (int e = 0; e < 2; ++e) {
        k.width[e] = Nearest(l.wire[e] * per);
        if (k.width[e] < 1) {
            k.width[e] = 1;
            Mark(codes, wire[e], DesignCode::BelowStep);
        }
        // The outer diameter is the centre line's plus the wire's reach.
        k.diameter[e] = a.mean ? Nearest(l.mean[e] * per) : Nearest(l.outer[e] * per - k.width[e] * c.outer);
        const double clear = k.width[e] * c.inner;
        if (k.diameter[e] < clear) {
            // A coil that clears its wire, unless the wire took a whole step.
            k.diameter[e] = static_cast<int32_t>(std::ceil(clear));
            Mark(codes, coil[e],
                 codes[wire[e]] == DesignCode::BelowStep ? DesignCode::BelowStep : DesignCode::CrossesAxis);
        }
        if (k.diameter[e] + k.width[e] > kDiameterRoom) return false;
    }
    const double ends = (k.width[0] * c.yMax - k.width[1] * c.yMin) / 2;
    int32_t span = Nearest(l.height * per - ends);
    if (span < 0) {
        span = 0;
        Mark(codes, kFreeHeight, DesignCode::TooShort);
    }
    const int32_t low = Half(k.width[0]), high = kHeightRoom - Half(k.width[1]) - span;
    if (low > high) return false;
    k.zTop = low + (high - low) / 2;
    k.zBtm = k.zTop + span;
    return true;
}

void SetKeys(SpringDesign& d, const SpringAsked& a, const Section& c, const Keys& k, double turns) {
    double* v = d.values;
    for (int key = 0; key < spyr::kSetupKeyCount; ++key) v[key] = spyr::kSetupKeys[key].defaultValue;
    v[spyr::kTotalCoils] = turns * 10;
    v[spyr::kWidthTop] = k.width[0];
    v[spyr::kWidthBtm] = k.width[1];
    v[spyr::kZPosTop] = k.zTop;
    v[spyr::kZPosBtm] = k.zBtm;
    v[spyr::kDemtTop] = k.diameter[0];
    v[spyr::kDemtBtm] = k.diameter[1];
    v[spyr::kClockwize] = a.direction;
    v[spyr::kCoilAR] = c.coilAR;
    v[spyr::kShapeNum] = a.corners >= 3 ? a.corners - 2 : 0;
    v[spyr::kShapeRotated] = a.rotated ? 1 : 0;
    v[spyr::kIsCylinder] = a.open ? 1 : 0;
    spyr::SetDefaultSettings(d.settings);
    for (int key = 0; key < spyr::kSetupKeyCount; ++key) {
        spyr::StoreKeyValue(static_cast<spyr::SetupKey>(key), v[key], d.settings);
    }
    d.facts = SettingsFacts(d.settings, d.scale);
}

// The keys fit when the generator clamps none of them.
bool Unclamped(const ShapeSettingsRecord& settings) {
    ShapeSettingsRecord s = settings;
    spyr::CoilPlan plan;
    spyr::PlanCoil(s, plan);
    return s.DemtTop == settings.DemtTop && s.DemtBtm == settings.DemtBtm && s.ZPosTop == settings.ZPosTop &&
           s.ZPosBtm == settings.ZPosBtm;
}

// The turns the design can keep: no more than the rows follow, and no
// more than keep consecutive turns apart.
double KeptTurns(SpringDesign& d, const SpringAsked& a, const Section& c, const Keys& k, double turns, int size) {
    // Three rows a turn at the least, the fewest that go round the axis
    // with a tube between them; the file holds tenths.
    const double followed = std::floor(c.last / kFewestRowsFollowed / kTenth) * kTenth;
    if (turns > followed) {
        Mark(d.codes, size, DesignCode::TooManyTurns);
        turns = std::max(followed, 0.0);
    }
    SetKeys(d, a, c, k, turns);
    if (!d.facts.turnsOverlap) return turns;
    Mark(d.codes, size, DesignCode::TurnsOverlap);
    // Fewer than one turn never overlaps: the most turns that stay apart.
    double apart = 0, overlap = turns;
    for (int i = 0; i < 60 && overlap - apart > 1e-9 * overlap; ++i) {
        const double mid = (apart + overlap) / 2;
        SetKeys(d, a, c, k, mid);
        (d.facts.turnsOverlap ? overlap : apart) = mid;
    }
    // A tenth below where they touch: touching turns are one solid.
    apart = std::floor(apart / kTenth * (1 - 1e-6)) * kTenth;
    SetKeys(d, a, c, k, apart);
    return apart;
}

}  // namespace

int ChosenResolution(const ShapeSettingsRecord& settings, double turns, double& rowsPerTurn) {
    SpringAsked a;
    const int corners = spyr::CornerCount(settings.ShapeNum);
    a.corners = corners;
    a.rotated = settings.ShapeRotated;
    a.open = settings.isCylinder;
    const Section c = ChooseSection(a, turns);
    rowsPerTurn = turns > 0 ? c.last / turns : NAN;
    return c.coilAR;
}

const char* DesignCodeName(int code) {
    return code >= 0 && code < static_cast<int>(sizeof kCodeNames / sizeof kCodeNames[0]) ? kCodeNames[code] : "";
}

const char* DesignSizeName(int size) { return size >= 0 && size < kDesignSizeCount ? kSizeNames[size] : ""; }

SpringDesign DesignSpring(const SpringAsked& a) {
    SpringDesign d;
    const bool byPitch = a.pitch > 0;
    const int coil[2] = {a.mean ? kMeanTop : kOuterTop, a.mean ? kMeanBtm : kOuterBtm};
    const double asked[kDesignSizeCount] = {a.coilTop, a.coilBtm,    a.coilTop, a.coilBtm, a.wireTop,
                                            a.wireBtm, a.freeHeight, a.turns,   a.pitch};
    const bool isAsked[kDesignSizeCount] = {!a.mean, !a.mean, a.mean, a.mean, true, true, true, !byPitch, byPitch};

    // The section first, for the turns asked (from the pitch, roughly).
    const double roughTurns = byPitch ? std::max(a.freeHeight - (a.wireTop + a.wireBtm) / 2, 0.0) / a.pitch : a.turns;
    Section c = a.resolution >= 0 ? SectionOf(a, a.resolution) : ChooseSection(a, roughTurns);

    // Each length limited to what can be made: a wire, a coil that clears
    // the axis, a free height that holds the wire at both ends.
    Lengths l{};
    const double wire[2] = {a.wireTop, a.wireBtm}, coilAsked[2] = {a.coilTop, a.coilBtm};
    for (int e = 0; e < 2; ++e) {
        l.wire[e] = wire[e];
        if (!(wire[e] > 0)) {
            Mark(d.codes, e == 0 ? kWireTop : kWireBtm, DesignCode::NotPositive);
            l.wire[e] = 0;
        }
        const double clear = l.wire[e] * c.inner;
        l.mean[e] = a.mean ? coilAsked[e] : coilAsked[e] - l.wire[e] * c.outer;
        if (l.mean[e] < clear) {
            Mark(d.codes, coil[e], coilAsked[e] > 0 ? DesignCode::CrossesAxis : DesignCode::NotPositive);
            l.mean[e] = clear;
        }
        l.outer[e] = l.mean[e] + l.wire[e] * c.outer;
    }
    const double ends = (l.wire[0] * c.yMax - l.wire[1] * c.yMin) / 2;
    l.height = a.freeHeight;
    if (!(l.height >= ends)) {
        Mark(d.codes, kFreeHeight, a.freeHeight > 0 ? DesignCode::TooShort : DesignCode::NotPositive);
        l.height = ends;
    }

    // The finest scale at which every length fits the keys' room.
    double scale = std::max({kKeyUnits * (l.mean[0] + l.wire[0]) / kDiameterRoom,
                             kKeyUnits * (l.mean[1] + l.wire[1]) / kDiameterRoom,
                             kKeyUnits * (l.height - ends + (l.wire[0] + l.wire[1]) / 2) / kHeightRoom});
    if (!(scale > 0)) scale = 1;  // nothing asked has a size
    if (scale > kLargestScale || scale < kSmallestScale) {
        // The same spring, as large (or as small) as the files hold.
        const bool large = scale > kLargestScale;
        const double by = (large ? kLargestScale : kSmallestScale) / scale;
        for (int e = 0; e < 2; ++e) l.wire[e] *= by, l.mean[e] *= by, l.outer[e] *= by;
        l.height *= by;
        for (int size : {coil[0], coil[1], static_cast<int>(kWireTop), static_cast<int>(kWireBtm),
                         static_cast<int>(kFreeHeight)}) {
            Mark(d.codes, size, large ? DesignCode::TooLarge : DesignCode::TooSmall);
        }
        if (byPitch) Mark(d.codes, kPitch, large ? DesignCode::TooLarge : DesignCode::TooSmall);
        scale = large ? kLargestScale : kSmallestScale;
    }
    FourDigits digits = RoundedUp(scale);
    scale = digits.value();

    Keys k{};
    DesignCode codes[kDesignSizeCount];
    // Rounding may want a little more room: the next scale up, until the
    // generator clamps none of the keys.
    for (int i = 0;; ++i) {
        std::copy(std::begin(d.codes), std::end(d.codes), std::begin(codes));
        d.scale = scale;
        if (KeysAt(scale, a, c, l, codes, k)) {
            SetKeys(d, a, c, k, 0);
            if (Unclamped(d.settings)) break;
        }
        if (i == 1000) break;
        ++digits.digits;
        scale = digits.value();
    }
    std::copy(std::begin(codes), std::end(codes), std::begin(d.codes));
    d.step = scale / kKeyUnits;

    // The turns, from the rise the keys give when the pitch is asked.
    const double rise = (k.zBtm - k.zTop) * d.step;
    const int turnsSize = byPitch ? kPitch : kTurns;
    // Turns from a pitch in ten-thousandths: a file a person can read.
    double turns = byPitch ? std::round(rise / a.pitch * 1e4) / 1e4 : a.turns;
    if (!(turns > 0)) {
        Mark(d.codes, turnsSize, byPitch ? DesignCode::TooShort : DesignCode::NotPositive);
        turns = byPitch ? 0 : kTenth;
    }
    if (a.resolution < 0) {
        const Section chosen = ChooseSection(a, turns);
        // Another resolution keeps the lengths' limits where its profile
        // reaches as far.
        if (chosen.coilAR != c.coilAR && chosen.outer == c.outer && chosen.inner == c.inner && chosen.yMax == c.yMax &&
            chosen.yMin == c.yMin) {
            c = chosen;
        }
    }
    KeptTurns(d, a, c, k, turns, turnsSize);

    const SpringFacts& f = d.facts;
    const double given[kDesignSizeCount] = {f.outerTop, f.outerBtm,   f.coilTop, f.coilBtm, f.wireTop,
                                            f.wireBtm,  f.freeHeight, f.turns,   f.pitch};
    for (int i = 0; i < kDesignSizeCount; ++i) {
        d.sizes[i] = given[i];
        if (!isAsked[i]) d.codes[i] = DesignCode::Met;
        d.nearest[i] = isAsked[i] && d.codes[i] == DesignCode::Met ? asked[i] : given[i];
        d.met = d.met && d.codes[i] == DesignCode::Met;
    }
    d.smooth = f.rowsPerTurn >= kFewestRowsPerTurn;
    return d;
}

}  // namespace spyr_mesh
