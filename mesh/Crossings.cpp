// The faces that cross. Where every corner is finite and the signs hold, a
// tree of oriented boxes over runs of faces finds the pairs that may meet;
// elsewhere a uniform grid over the triangles' boxes finds the pairs whose
// boxes overlap. Either way a pair is settled by the exact test on its
// corners, after a cheaper look for a plane that parts it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "mesh/Mesh.h"

namespace spyr_mesh {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Which side of the plane through a, b, c the point d lies on: 1 where the
// normal (b - a) x (c - a) points, -1 opposite, 0 on it or too close to
// tell. The determinant's rounding stays below 8 epsilon times the sum of
// its terms' magnitudes (the static bound of the standard orientation
// predicate, differences included); within it, the sign is not known.
int Side(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
    const Vec3 u = Sub(b, a), v = Sub(c, a), w = Sub(d, a);
    const double det = u.x * (v.y * w.z - v.z * w.y) + u.y * (v.z * w.x - v.x * w.z) + u.z * (v.x * w.y - v.y * w.x);
    const double terms = std::fabs(u.x) * (std::fabs(v.y * w.z) + std::fabs(v.z * w.y)) +
                         std::fabs(u.y) * (std::fabs(v.z * w.x) + std::fabs(v.x * w.z)) +
                         std::fabs(u.z) * (std::fabs(v.x * w.y) + std::fabs(v.y * w.x));
    const double bound = 8 * kEpsilon * terms;
    if (det > bound) return 1;
    if (det < -bound) return -1;
    return 0;  // also NaN and overflow
}

// Segment pq, whose ends lie strictly on either side of the plane of
// triangle abc, passes through its inside: the line strictly inside every
// edge. Only crossings that rounding cannot have made count, so that long
// thin faces far from the origin are not taken for intersecting.
bool LineInside(const Vec3& p, const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
    const int e = Side(p, q, a, b);
    return e != 0 && Side(p, q, b, c) == e && Side(p, q, c, a) == e;
}

// Three sides, all the same and known.
bool OneSide(const int (&side)[3]) { return side[0] != 0 && side[0] == side[1] && side[1] == side[2]; }

// An edge of a passes through b, or one of b through a. Each corner's side
// of the other's plane is taken once; where neither triangle has corners
// strictly on both sides of the other's plane, no edge can cross. Where
// the signs are those of the exact arithmetic (`signsHold`), a triangle
// wholly on one side of the other's plane cannot meet it, and the other
// three sides are not needed: no edge could be found to cross with them.
bool Crosses(const Vec3 (&a)[3], const Vec3 (&b)[3], bool signsHold) {
    int sideOfA[3], sideOfB[3];  // a's corners against b's plane, b's against a's
    for (int k = 0; k < 3; ++k) sideOfB[k] = Side(a[0], a[1], a[2], b[k]);
    if (signsHold && OneSide(sideOfB)) return false;
    for (int k = 0; k < 3; ++k) sideOfA[k] = Side(b[0], b[1], b[2], a[k]);
    if (signsHold && OneSide(sideOfA)) return false;
    bool aSpans = false, bSpans = false;
    for (int k = 0; k < 3; ++k) {
        bSpans |= sideOfB[k] != 0 && sideOfB[k] == -sideOfB[(k + 1) % 3];
        aSpans |= sideOfA[k] != 0 && sideOfA[k] == -sideOfA[(k + 1) % 3];
    }
    if (!aSpans && !bSpans) return false;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        if (sideOfA[k] != 0 && sideOfA[k] == -sideOfA[n] && LineInside(a[k], a[n], b[0], b[1], b[2])) return true;
        if (sideOfB[k] != 0 && sideOfB[k] == -sideOfB[n] && LineInside(b[k], b[n], a[0], a[1], a[2])) return true;
    }
    return false;
}

bool Finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
double Coord(const Vec3& p, int k) { return k == 0 ? p.x : k == 1 ? p.y : p.z; }

// Coordinates that are 0 or at least this far from it keep every product
// in these tests 0 or a normal number: their differences are 0 or at least
// 2^-242, and the three such factors (cancellation included) of a face's
// plane against a point, like those of Side, stay above 2^-1022. Side's
// bound then holds (overflow only makes it say 0), so the count finds only
// pairs that share a point, and pairs that a plane parts can be left out by
// a cheaper look. Nearer 0 a sign can be wrong, and every pair whose boxes
// overlap gets the exact test.
constexpr double kSmallestExact = 0x1p-190;

// A plane in floating point as n . p, and the triangle it was made for
// between `below` and `above` of it.
struct Slab {
    Vec3 n;
    double below, above;
};

double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// What n . p may be off by: the dot of three products rounds by less than
// 2 epsilon of the sum of their magnitudes (no product is subnormal where
// the signs hold), doubled for the rounding of this sum.
double DotError(const Vec3& n, const Vec3& p) {
    return 4 * kEpsilon * (std::fabs(n.x * p.x) + std::fabs(n.y * p.y) + std::fabs(n.z * p.z));
}
double Reach(const Vec3& p) { return std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}); }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A triangle's corners, as the planes read them.
struct Corners {
    Vec3 c[3];
};

// The slab of triangle t along n. A projection that overflows leaves the
// slab unbounded.
Slab SlabAlong(const Vec3& n, const Corners& t) {
    Slab s{n, INFINITY, -INFINITY};
    for (const Vec3& p : t.c) {
        const double d = Dot(n, p), error = DotError(n, p);
        if (!std::isfinite(d) || !std::isfinite(error)) return {n, -INFINITY, INFINITY};
        s.below = std::min(s.below, d - error);
        s.above = std::max(s.above, d + error);
    }
    return s;
}

// Triangle t strictly beyond one side of the slab, so that it cannot meet
// the slab's triangle. False where rounding or overflow leaves it unknown.
// The first corner settles most pairs: within the slab, or unknown, it
// leaves the triangle on neither side. A projection that overflows
// overflows its error too, and no comparison with NaN holds.
bool Beyond(const Slab& s, const Corners& t) {
    double d = Dot(s.n, t.c[0]), error = DotError(s.n, t.c[0]);
    const bool above = d - error > s.above;
    if (!above && !(d + error < s.below)) return false;
    for (int k = 1; k < 3; ++k) {
        d = Dot(s.n, t.c[k]), error = DotError(s.n, t.c[k]);
        if (above ? !(d - error > s.above) : !(d + error < s.below)) return false;
    }
    return true;
}

// What the search reads of a face: its corners' vertices, its box in
// floats, and where the signs hold and its corners are finite, its plane.
struct Face {
    std::uint32_t v[3];
    float lo[3], hi[3];
    Slab plane;
};

bool BoxesMeet(const float (&alo)[3], const float (&ahi)[3], const float (&blo)[3], const float (&bhi)[3]) {
    return !(blo[0] > ahi[0] || alo[0] > bhi[0] || blo[1] > ahi[1] || alo[1] > bhi[1] || blo[2] > ahi[2] ||
             alo[2] > bhi[2]);
}

bool ShareAVertex(const std::uint32_t (&u)[3], const std::uint32_t (&w)[3]) {
    return u[0] == w[0] || u[0] == w[1] || u[0] == w[2] || u[1] == w[0] || u[1] == w[1] || u[1] == w[2] ||
           u[2] == w[0] || u[2] == w[1] || u[2] == w[2];
}

void TakePlane(Face& f, const Corners& c) { f.plane = SlabAlong(Cross(Sub(c.c[1], c.c[0]), Sub(c.c[2], c.c[0])), c); }

// Either face strictly beyond the other's plane. Nearer, the exact test
// settles it: the planes through the edges part few of the pairs left and
// cost more than it does.
bool Apart(const Face& a, const Corners& ca, const Face& b, const Corners& cb) {
    return Beyond(a.plane, cb) || Beyond(b.plane, ca);
}

// The old boxes of two triangles overlap: NaN coordinates left out,
// infinite ones kept.
bool BoxesOverlap(const Vec3 (&a)[3], const Vec3 (&b)[3]) {
    for (int k = 0; k < 3; ++k) {
        double loA = INFINITY, hiA = -INFINITY, loB = INFINITY, hiB = -INFINITY;
        for (int j = 0; j < 3; ++j) {
            loA = std::min(loA, Coord(a[j], k)), hiA = std::max(hiA, Coord(a[j], k));
            loB = std::min(loB, Coord(b[j], k)), hiB = std::max(hiB, Coord(b[j], k));
        }
        if (loB > hiA || loA > hiB) return false;
    }
    return true;
}

// A box in floats, each end rounded to the nearest: rounding keeps order,
// so boxes that overlap or touch still do.
float Nearest(double d) { return static_cast<float>(d); }

// The cells along one axis: `count` of them over the boxes' finite extent,
// the infinite ends in the outermost. Every step is monotonic in the
// coordinate, so boxes that overlap share a cell.
struct Axis {
    double origin = 0, scale = 1;  // in halves of the coordinates, which cannot overflow
    std::uint32_t count = 1;
    std::uint32_t Cell(double c) const {
        const double t = (c * 0.5 - origin) * scale;
        if (!(t >= 0)) return 0;
        if (t >= count) return count - 1;
        return std::min(static_cast<std::uint32_t>(t), count - 1);
    }
};

// The grid's memory is the mesh's: at most kCellsPerFace cells a face, and
// kEntriesPerFace cells a box covers on average, or the grid coarsens.
constexpr std::size_t kCellsPerFace = 4;
constexpr std::size_t kEntriesPerFace = 8;
// Cells across the mean width of the boxes.
constexpr double kCellsPerMeanBox = 1;
// Faces around a vertex that has at most this many are known to share it
// without a look; around one with more (a fan) each pair is looked at.
constexpr std::uint32_t kMaxFan = 64;

// The cells a box covers, from first to last on each axis.
struct Span {
    std::uint32_t first[3], last[3];
};

struct Grid {
    Axis axes[3];
    std::size_t Cells() const { return std::size_t{axes[0].count} * axes[1].count * axes[2].count; }
    Span SpanOf(const Face& b) const {
        Span s;
        for (int k = 0; k < 3; ++k) s.first[k] = axes[k].Cell(b.lo[k]), s.last[k] = axes[k].Cell(b.hi[k]);
        return s;
    }
    std::uint64_t Entries(const std::vector<Face>& boxes) const {
        std::uint64_t entries = 0;
        for (const Face& b : boxes) {
            const Span s = SpanOf(b);
            entries +=
                std::uint64_t{s.last[0] - s.first[0] + 1} * (s.last[1] - s.first[1] + 1) * (s.last[2] - s.first[2] + 1);
        }
        return entries;
    }
    template <typename Visit>
    void ForEachCell(const Span& s, Visit&& visit) const {
        for (std::uint32_t z = s.first[2]; z <= s.last[2]; ++z) {
            for (std::uint32_t y = s.first[1]; y <= s.last[1]; ++y) {
                const std::size_t row = (std::size_t{z} * axes[1].count + y) * axes[0].count;
                for (std::uint32_t x = s.first[0]; x <= s.last[0]; ++x) visit(row + x);
            }
        }
    }
    // Halves the cells of the axis that has the most.
    void Coarsen() {
        Axis& a = *std::max_element(std::begin(axes), std::end(axes),
                                    [](const Axis& p, const Axis& q) { return p.count < q.count; });
        a.count = (a.count + 1) / 2;
        a.scale *= 0.5;
    }
};

// Cells on each axis about as wide as the boxes are on average, within the
// bounds on memory.
Grid SizeGrid(const std::vector<Face>& boxes) {
    Grid grid;
    const std::size_t most = boxes.size() * kCellsPerFace;
    for (int k = 0; k < 3; ++k) {
        double lo = INFINITY, hi = -INFINITY;
        for (const Face& b : boxes) {
            for (const double c : {double{b.lo[k]}, double{b.hi[k]}}) {
                if (std::isfinite(c)) lo = std::min(lo, c), hi = std::max(hi, c);
            }
        }
        const double extent = hi * 0.5 - lo * 0.5;
        if (!(extent > 0) || !std::isfinite(extent)) continue;  // a single cell
        double sum = 0;
        std::size_t finite = 0;
        for (const Face& b : boxes) {
            const double e = (double{b.hi[k]} * 0.5 - double{b.lo[k]} * 0.5) / extent;
            if (std::isfinite(e)) sum += e, ++finite;
        }
        const double mean = finite > 0 ? sum / static_cast<double>(finite) : 1;
        const double cells = std::min(kCellsPerMeanBox / mean, static_cast<double>(most));
        Axis& axis = grid.axes[k];
        axis.count = cells >= 1 ? static_cast<std::uint32_t>(cells) : 1;
        // Far below the normal numbers a cell's size would round to
        // nothing: fewer, larger cells.
        while (axis.count > 1 && !(extent / axis.count > 0)) axis.count /= 2;
        axis.origin = lo * 0.5;
        axis.scale = axis.count / extent;
    }
    while (grid.Cells() > most) grid.Coarsen();
    while (grid.Cells() > 1 && grid.Entries(boxes) > boxes.size() * kEntriesPerFace) grid.Coarsen();
    return grid;
}

// Each key's items, in ascending order of item: items start[k] to
// start[k + 1] of `items`.
struct Lists {
    std::vector<std::uint32_t> start, items;
    template <typename ForEach>
    Lists(std::size_t keys, std::uint32_t count, ForEach&& forEach) : start(keys + 1, 0) {
        for (std::uint32_t i = 0; i < count; ++i) forEach(i, [&](std::size_t k) { ++start[k + 1]; });
        for (std::size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
        items.resize(start.back());
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::uint32_t i = 0; i < count; ++i) forEach(i, [&](std::size_t k) { items[fill[k]++] = i; });
    }
};

// --- The tree over runs of faces -------------------------------------------
//
// Faces come in the grid's order, band by band around the profile, so a run
// of them lies together: an arc of one band, a stretch of the tube. Each run
// gets a box along its own first face (its normal, its longest edge), which
// holds long thin faces as tightly as the faces themselves; two runs whose
// boxes are parted by one of the six face axes cannot meet, and the search
// goes down only into the runs that may. It needs every corner finite and
// the signs holding; other meshes go to the grid.

Vec3 Scaled(const Vec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }

Vec3 LongestEdge(const Corners& t) {
    Vec3 best{0, 0, 0};
    double length = -1;
    for (int k = 0; k < 3; ++k) {
        const Vec3 e = Sub(t.c[(k + 1) % 3], t.c[k]);
        const double l = Dot(e, e);
        if (l > length) length = l, best = e;
    }
    return best;
}

// Unit axes, orthogonal to rounding: a face's normal, its longest edge, and
// the third; where the face gives none, the coordinate axes.
void AxesOf(const Corners& f, Vec3 (&axis)[3]) {
    const Vec3 n = Cross(Sub(f.c[1], f.c[0]), Sub(f.c[2], f.c[0])), e = LongestEdge(f);
    const double nn = Dot(n, n), ee = Dot(e, e);
    if (nn > 0x1p-40 * ee * ee && std::isfinite(nn) && std::isfinite(ee)) {
        axis[0] = Scaled(n, 1 / std::sqrt(nn));
        const Vec3 a = Sub(e, Scaled(axis[0], Dot(e, axis[0])));
        const double aa = Dot(a, a);
        if (aa > 0.25 * ee) {
            axis[1] = Scaled(a, 1 / std::sqrt(aa));
            axis[2] = Cross(axis[0], axis[1]);
            return;
        }
    }
    axis[0] = {1, 0, 0}, axis[1] = {0, 1, 0}, axis[2] = {0, 0, 1};
}

// A run's points along its three axes, widened beyond every rounding of the
// projections and of the axes' departure from orthogonal: the box
// centre + sum of half[k] * axis[k] holds every point, and so does each
// interval [lo, hi] along its axis.
struct Oriented {
    Vec3 axis[3];
    double lo[3], hi[3];
    Vec3 centre;
    double half[3];
};

// Far beyond the rounding of the projections (a few epsilon of the points'
// largest coordinate) and of the axes' departure from orthogonal (as much
// again): the margin by which every box is widened.
constexpr double kOrientedMargin = 0x1p-36;

// The box's shadow on a unit axis w: its centre's projection and its half
// width.
void Shadow(const Oriented& b, const Vec3& w, double& mid, double& radius) {
    mid = Dot(w, b.centre);
    radius = b.half[0] * std::fabs(Dot(w, b.axis[0])) + b.half[1] * std::fabs(Dot(w, b.axis[1])) +
             b.half[2] * std::fabs(Dot(w, b.axis[2]));
}

void Widen(Oriented& o, double reach) {
    const double margin = kOrientedMargin * reach;
    o.centre = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        o.lo[k] -= margin, o.hi[k] += margin;
        o.half[k] = (0.5 * o.hi[k] - 0.5 * o.lo[k]) + margin;
        const Vec3 c = Scaled(o.axis[k], 0.5 * o.lo[k] + 0.5 * o.hi[k]);
        o.centre = {o.centre.x + c.x, o.centre.y + c.y, o.centre.z + c.z};
    }
}

// One of the six axes of the two boxes parts them. The cosines between
// their axes serve both ways.
bool Parted(const Oriented& a, const Oriented& b) {
    double cosine[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) cosine[i][j] = std::fabs(Dot(a.axis[i], b.axis[j]));
        const double mid = Dot(a.axis[i], b.centre);
        const double radius = b.half[0] * cosine[i][0] + b.half[1] * cosine[i][1] + b.half[2] * cosine[i][2];
        if (mid - radius > a.hi[i] || mid + radius < a.lo[i]) return true;
    }
    for (int j = 0; j < 3; ++j) {
        const double mid = Dot(b.axis[j], a.centre);
        const double radius = a.half[0] * cosine[0][j] + a.half[1] * cosine[1][j] + a.half[2] * cosine[2][j];
        if (mid - radius > b.hi[j] || mid + radius < b.lo[j]) return true;
    }
    return false;
}

struct Node {
    std::uint32_t first, last;  // faces [first, last)
    std::uint32_t left, right;  // children; none for a leaf
    float lo[3], hi[3];         // the faces' boxes together
    double reach;               // the faces' largest coordinate
    Oriented box;
};

// Faces a leaf holds at most: few enough that every two are looked at.
constexpr std::uint32_t kLeafFaces = 4;

class Tree {
public:
    Tree(const Mesh& mesh, const std::vector<Face>& faces) : vertices_(mesh.vertices), faces_(faces) {
        nodes_.reserve(faces.size() / 2 + 1);  // leaves hold two faces or more
        Build(0, static_cast<std::uint32_t>(faces.size()));
    }

    std::size_t Count() {
        Self(0);
        return crossings_;
    }

private:
    Corners CornersOf(std::uint32_t f) const {
        const std::uint32_t* v = faces_[f].v;
        return {{vertices_[v[0]], vertices_[v[1]], vertices_[v[2]]}};
    }

    std::uint32_t Build(std::uint32_t first, std::uint32_t last) {
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({first, last, 0, 0, {}, {}, 0, {}});
        Node n{first, last, 0, 0, {}, {}, 0, {}};
        Oriented& box = n.box;
        AxesOf(CornersOf(first), box.axis);
        double& reach = n.reach;
        if (last - first <= kLeafFaces) {
            for (int k = 0; k < 3; ++k) box.lo[k] = n.lo[k] = INFINITY, box.hi[k] = n.hi[k] = -INFINITY;
            for (std::uint32_t f = first; f < last; ++f) {
                const Face& face = faces_[f];
                for (const std::uint32_t v : face.v) {
                    reach = std::max(reach, Reach(vertices_[v]));
                    for (int k = 0; k < 3; ++k) {
                        const double d = Dot(box.axis[k], vertices_[v]);
                        box.lo[k] = std::min(box.lo[k], d), box.hi[k] = std::max(box.hi[k], d);
                    }
                }
                for (int k = 0; k < 3; ++k)
                    n.lo[k] = std::min(n.lo[k], face.lo[k]), n.hi[k] = std::max(n.hi[k], face.hi[k]);
            }
        } else {
            const std::uint32_t mid = first + (last - first) / 2;
            n.left = Build(first, mid);
            n.right = Build(mid, last);
            const Node &l = nodes_[n.left], &r = nodes_[n.right];
            reach = std::max(l.reach, r.reach);
            for (int k = 0; k < 3; ++k) {
                double lm, lr, rm, rr;
                Shadow(l.box, box.axis[k], lm, lr);
                Shadow(r.box, box.axis[k], rm, rr);
                box.lo[k] = std::min(lm - lr, rm - rr), box.hi[k] = std::max(lm + lr, rm + rr);
                n.lo[k] = std::min(l.lo[k], r.lo[k]), n.hi[k] = std::max(l.hi[k], r.hi[k]);
            }
        }
        Widen(box, reach);
        nodes_[index] = n;
        return index;
    }

    void Faces(std::uint32_t i, std::uint32_t j) {
        const Face &a = faces_[i], &b = faces_[j];
        if (!BoxesMeet(a.lo, a.hi, b.lo, b.hi) || ShareAVertex(a.v, b.v)) return;
        const Corners ca = CornersOf(i), cb = CornersOf(j);
        if (Apart(a, ca, b, cb)) return;
        crossings_ += Crosses(ca.c, cb.c, true);
    }

    void Self(std::uint32_t n) {
        const Node& node = nodes_[n];
        if (node.left == 0) {
            for (std::uint32_t i = node.first; i < node.last; ++i) {
                for (std::uint32_t j = i + 1; j < node.last; ++j) Faces(i, j);
            }
            return;
        }
        Self(node.left);
        Self(node.right);
        Pair(node.left, node.right);
    }

    void Pair(std::uint32_t a, std::uint32_t b) {
        const Node &p = nodes_[a], &q = nodes_[b];
        // Runs that follow each other meet where one ends: no box parts them.
        if (p.last != q.first && (!BoxesMeet(p.lo, p.hi, q.lo, q.hi) || Parted(p.box, q.box))) return;
        const bool pLeaf = p.left == 0, qLeaf = q.left == 0;
        if (pLeaf && qLeaf) {
            for (std::uint32_t i = p.first; i < p.last; ++i) {
                for (std::uint32_t j = q.first; j < q.last; ++j) Faces(i, j);
            }
        } else if (qLeaf || (!pLeaf && p.last - p.first >= q.last - q.first)) {
            Pair(p.left, b);
            Pair(p.right, b);
        } else {
            Pair(a, q.left);
            Pair(a, q.right);
        }
    }

    const std::vector<Vec3>& vertices_;
    const std::vector<Face>& faces_;
    std::vector<Node> nodes_;
    std::size_t crossings_ = 0;
};

// The count by the tree, where every vertex is finite and the signs hold;
// false where they do not.
bool CountByTree(const Mesh& mesh, std::size_t& crossings) {
    for (const Vec3& p : mesh.vertices) {
        for (const double c : {p.x, p.y, p.z}) {
            if (!std::isfinite(c) || (c != 0 && std::fabs(c) < kSmallestExact)) return false;
        }
    }
    crossings = 0;
    if (mesh.triangles.size() < 2) return true;
    std::vector<Face> faces(mesh.triangles.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        Face& f = faces[i];
        const auto& t = mesh.triangles[i];
        Corners c;
        for (std::size_t k = 0; k < 3; ++k) f.v[k] = t[k], c.c[k] = mesh.vertices[t[k]];
        for (int k = 0; k < 3; ++k) {
            f.lo[k] = Nearest(std::min({Coord(c.c[0], k), Coord(c.c[1], k), Coord(c.c[2], k)}));
            f.hi[k] = Nearest(std::max({Coord(c.c[0], k), Coord(c.c[1], k), Coord(c.c[2], k)}));
        }
        TakePlane(f, c);
    }
    crossings = Tree(mesh, faces).Count();
    return true;
}

}  // namespace

std::size_t CountCrossings(const Mesh& mesh) {
    std::size_t byTree = 0;
    if (CountByTree(mesh, byTree)) return byTree;
    // Side is 0 for a corner that is not finite, so only triangles with an
    // edge between finite corners can cross.
    std::vector<Face> faces;
    std::vector<std::uint32_t> triangle;
    faces.reserve(mesh.triangles.size());
    triangle.reserve(mesh.triangles.size());
    bool exact = true;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        int finite = 0;
        for (const std::uint32_t v : mesh.triangles[i]) {
            const Vec3& p = mesh.vertices[v];
            finite += Finite(p);
            for (int k = 0; k < 3; ++k) {
                const double c = Coord(p, k);
                lo[k] = std::min(lo[k], c);
                hi[k] = std::max(hi[k], c);
                exact = exact && !(c != 0 && std::fabs(c) < kSmallestExact);
            }
        }
        if (finite < 2) continue;
        Face f{};
        for (int k = 0; k < 3; ++k) {
            f.lo[k] = Nearest(lo[k]);
            f.hi[k] = Nearest(hi[k]);
            f.v[k] = mesh.triangles[i][static_cast<std::size_t>(k)];
        }
        faces.push_back(f);
        triangle.push_back(static_cast<std::uint32_t>(i));
    }
    if (faces.size() < 2) return 0;
    const auto count = static_cast<std::uint32_t>(faces.size());
    auto cornersOf = [&](std::uint32_t i) {
        const auto& t = mesh.triangles[triangle[i]];
        return Corners{{mesh.vertices[t[0]], mesh.vertices[t[1]], mesh.vertices[t[2]]}};
    };

    const Grid grid = SizeGrid(faces);
    // A face's cells are found again where needed, which costs less than
    // the memory to keep them.
    const Lists cells(grid.Cells(), count,
                      [&](std::uint32_t i, auto&& take) { grid.ForEachCell(grid.SpanOf(faces[i]), take); });
    const Lists fans(mesh.vertices.size(), count, [&](std::uint32_t i, auto&& take) {
        for (const std::uint32_t v : faces[i].v) take(v);
    });
    // Where the signs hold, the finite triangles' planes; a triangle that is
    // not finite has none and goes to the exact test.
    std::vector<bool> solid(count, false);
    if (exact) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const Corners c = cornersOf(i);
            solid[i] = Finite(c.c[0]) && Finite(c.c[1]) && Finite(c.c[2]);
            if (solid[i]) TakePlane(faces[i], c);
        }
    }

    // Each face against every later face it shares a cell with, once: met
    // holds the face that last met it. The faces around its vertices share
    // one and are marked met before the search.
    std::vector<std::uint32_t> met(count, UINT32_MAX);
    std::size_t crossings = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Face& a = faces[i];
        for (const std::uint32_t v : a.v) {
            const std::uint32_t first = fans.start[v], last = fans.start[v + 1];
            if (last - first > kMaxFan) continue;
            for (std::uint32_t f = first; f < last; ++f) met[fans.items[f]] = i;
        }
        grid.ForEachCell(grid.SpanOf(a), [&](std::size_t c) {
            const std::uint32_t* first = cells.items.data() + cells.start[c];
            for (const std::uint32_t* e = cells.items.data() + cells.start[c + 1]; e-- > first;) {
                const std::uint32_t j = *e;
                if (j <= i) break;
                if (met[j] == i) continue;
                met[j] = i;
                const Face& b = faces[j];
                if (!BoxesMeet(a.lo, a.hi, b.lo, b.hi) || ShareAVertex(a.v, b.v)) continue;
                // The floats' boxes hold every pair whose boxes overlap, and
                // where the signs hold, every pair that shares a point.
                const Corners ca = cornersOf(i), cb = cornersOf(j);
                if (exact && solid[i] && solid[j] && Apart(a, ca, b, cb)) continue;
                if (!exact && !BoxesOverlap(ca.c, cb.c)) continue;
                crossings += Crosses(ca.c, cb.c, exact);
            }
        });
    }
    return crossings;
}

std::size_t CountCrossingsPairByPair(const Mesh& mesh) {
    bool exact = true;
    for (const auto& t : mesh.triangles) {
        for (const std::uint32_t v : t) {
            const Vec3& p = mesh.vertices[v];
            for (const double c : {p.x, p.y, p.z}) exact = exact && !(c != 0 && std::fabs(c) < kSmallestExact);
        }
    }
    std::size_t crossings = 0;
    for (std::size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& u = mesh.triangles[i];
        const Vec3 a[3] = {mesh.vertices[u[0]], mesh.vertices[u[1]], mesh.vertices[u[2]]};
        for (std::size_t j = i + 1; j < mesh.triangles.size(); ++j) {
            const auto& w = mesh.triangles[j];
            if (std::find_first_of(u.begin(), u.end(), w.begin(), w.end()) != u.end()) continue;
            const Vec3 b[3] = {mesh.vertices[w[0]], mesh.vertices[w[1]], mesh.vertices[w[2]]};
            // Where the signs may not hold, the count is of pairs whose
            // boxes overlap.
            if (!exact && !BoxesOverlap(a, b)) continue;
            crossings += Crosses(a, b, exact);
        }
    }
    return crossings;
}

}  // namespace spyr_mesh
