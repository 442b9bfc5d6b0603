#include "mesh/Mesh.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace spyr_mesh {
namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

std::uint32_t Find(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

}  // namespace

Vec3 Normal(const Vec3& a, const Vec3& b, const Vec3& c) { return Cross(Sub(b, a), Sub(c, a)); }

namespace {

// The record's grid as a host reads it: point i is Grid[i % nu][i / nu].
struct GridPoints {
    const SpyrPassRecord& record;
    std::uint32_t nu;
    Vec3 operator()(int u, int v) const {
        const SpyrDbl3D& p = record.Grid[u][v];
        return {p.x, p.y, p.z};
    }
    std::uint32_t Index(int u, int v) const {
        return static_cast<std::uint32_t>(v) * nu + static_cast<std::uint32_t>(u);
    }
};

// How far apart two points may be and still be welded: the rounding of the
// plug-in's arithmetic, which grows with the coordinates (1e-9 of the
// largest: the seam and the collapsed rows are computed apart), but never
// more than 1/1000 of the spacing of the points in any row that does not
// collapse, so that a tube far from the origin keeps its cross-section.
double WeldTolerance(const std::vector<Vec3>& points, std::uint32_t nu) {
    double largest = 1, finest = INFINITY;
    for (const Vec3& p : points) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    for (std::size_t row = 0; row + nu <= points.size(); row += nu) {
        const Vec3& first = points[row];
        double extent = 0;
        for (std::uint32_t u = 1; u < nu; ++u) {
            const Vec3& p = points[row + u];
            extent = std::max({extent, std::fabs(p.x - first.x), std::fabs(p.y - first.y), std::fabs(p.z - first.z)});
        }
        if (extent > 0) finest = std::min(finest, extent / (nu - 1));
    }
    return std::min(1e-9 * largest, 1e-3 * finest);
}

// Joins the groups of grid points a and b; a group's root is its lowest
// index, whatever the order of the joins.
void Join(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
    const std::uint32_t ra = Find(parent, a), rb = Find(parent, b);
    if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
}

bool Within(const Vec3& a, const Vec3& b, double eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

// Every pair within the tolerance in all three coordinates joined: sorted
// by x, only neighbours in x need a look. NaN sorts last (and welds with
// nothing), so the order stays strict.
void JoinBySort(const std::vector<Vec3>& points, double eps, std::vector<std::uint32_t>& parent) {
    const auto n = static_cast<std::uint32_t>(points.size());
    std::vector<std::uint32_t> byX(n);
    std::iota(byX.begin(), byX.end(), 0u);
    auto sortKey = [&](std::uint32_t i) { return std::isnan(points[i].x) ? INFINITY : points[i].x; };
    std::sort(byX.begin(), byX.end(), [&](std::uint32_t a, std::uint32_t b) {
        const double ka = sortKey(a), kb = sortKey(b);
        return ka < kb || (ka == kb && a < b);
    });
    for (std::uint32_t k = 0; k < n; ++k) {
        for (std::uint32_t m = k + 1; m < n && sortKey(byX[m]) - sortKey(byX[k]) <= eps; ++m) {
            if (Within(points[byX[k]], points[byX[m]], eps)) Join(parent, byX[k], byX[m]);
        }
    }
}

// Cubes of kCubeSide tolerances, so that a point's partners within the
// tolerance lie in its own cube or, along each axis, in the one beside it
// where the point is near that face. The cubes the points occupy are kept
// in a hash table of each cube's latest point; the points of a cube are
// a list through Next.
constexpr double kCubeSide = 16;

class Cubes {
public:
    using Cube = std::array<std::int64_t, 3>;
    static constexpr std::uint32_t kNone = UINT32_MAX;

    explicit Cubes(std::size_t points) : cubeOf_(points), next_(points, kNone) {
        std::size_t size = 16;
        while (size < 2 * points) size *= 2;
        latest_.assign(size, kNone);
        mask_ = size - 1;
    }
    // The cube's slot in the table: its own, or the free one it would take.
    std::size_t Slot(const Cube& c) const {
        const auto h = static_cast<std::uint64_t>(c[0]) * 0x9E3779B97F4A7C15u ^
                       static_cast<std::uint64_t>(c[1]) * 0xC2B2AE3D27D4EB4Fu ^
                       static_cast<std::uint64_t>(c[2]) * 0x165667B19E3779F9u;
        std::size_t s = static_cast<std::size_t>(h >> 32) & mask_;
        while (latest_[s] != kNone && !Same(cubeOf_[latest_[s]], c)) s = (s + 1) & mask_;
        return s;
    }
    std::uint32_t First(std::size_t slot) const { return latest_[slot]; }
    std::uint32_t Next(std::uint32_t point) const { return next_[point]; }
    void File(std::size_t slot, const Cube& cube, std::uint32_t point) {
        cubeOf_[point] = cube;
        next_[point] = latest_[slot];
        latest_[slot] = point;
    }

private:
    // Element by element: std::array's == calls memcmp here.
    static bool Same(const Cube& a, const Cube& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
    std::vector<Cube> cubeOf_;
    std::vector<std::uint32_t> next_, latest_;
    std::size_t mask_ = 0;
};

// The same pairs as JoinBySort, through the cubes, where every coordinate
// is finite and a cube's number holds exactly: false, joining nothing,
// elsewhere. A point equal to the one before it (a collapsed row, a
// gathered point) joins that one's group and needs no look of its own:
// its partners are that one's.
bool JoinByCubes(const std::vector<Vec3>& points, double eps, std::vector<std::uint32_t>& parent) {
    double largest = 0;
    for (const Vec3& p : points) largest = std::max({largest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    // A side far below the normal numbers has no finite inverse.
    const double side = kCubeSide * eps, perSide = 1 / side;
    if (!(std::isfinite(largest) && eps > 0 && std::isfinite(perSide) && largest / side < 0x1p40)) return false;
    const auto n = static_cast<std::uint32_t>(points.size());
    Cubes cubes(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const Vec3& p = points[i];
        if (i > 0 && p.x == points[i - 1].x && p.y == points[i - 1].y && p.z == points[i - 1].z) {
            Join(parent, i - 1, i);
            continue;
        }
        // Along each axis the cube, and the one beside it where the point
        // is within 1.6 tolerances of that face.
        const double at[3] = {p.x * perSide, p.y * perSide, p.z * perSide};
        std::int64_t along[3][2];
        int count[3];
        for (std::size_t a = 0; a < 3; ++a) {
            const double floor = std::floor(at[a]), inside = (at[a] - floor) * kCubeSide;  // in tolerances
            along[a][0] = static_cast<std::int64_t>(floor);
            along[a][1] = along[a][0] + (inside < 1.6 ? -1 : 1);
            count[a] = inside < 1.6 || inside > kCubeSide - 1.6 ? 2 : 1;
        }
        const Cubes::Cube own = {along[0][0], along[1][0], along[2][0]};
        const std::size_t ownSlot = cubes.Slot(own);
        for (int x = 0; x < count[0]; ++x) {
            for (int y = 0; y < count[1]; ++y) {
                for (int z = 0; z < count[2]; ++z) {
                    const std::size_t slot =
                        x + y + z == 0 ? ownSlot : cubes.Slot({along[0][x], along[1][y], along[2][z]});
                    for (std::uint32_t j = cubes.First(slot); j != Cubes::kNone; j = cubes.Next(j)) {
                        if (Within(p, points[j], eps)) Join(parent, j, i);
                    }
                }
            }
        }
        cubes.File(ownSlot, own, i);
    }
    return true;
}

// The vertex of each point, and the vertices: one per group, its lowest
// grid index's point, in the order of those indices.
WeldedPoints Number(const std::vector<Vec3>& points, std::vector<std::uint32_t>& parent) {
    const auto n = static_cast<std::uint32_t>(points.size());
    WeldedPoints w;
    w.vertexOf.resize(n);
    w.vertices.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t root = Find(parent, i);
        if (root == i) {
            w.vertexOf[i] = static_cast<std::uint32_t>(w.vertices.size());
            w.vertices.push_back(points[i]);
        } else {
            w.vertexOf[i] = w.vertexOf[root];
        }
    }
    return w;
}

std::vector<std::uint32_t> Singletons(std::size_t n) {
    std::vector<std::uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    return parent;
}

// The grid's own orientation: outward or inward depending on how the rows
// run along the helix (negative turns turn it; a negative Clockwize does
// not, as its mirror and the profile's flip cancel). Measured on the faces
// against each row's centre.
bool GridFacesInward(const GridPoints& point, int nu, int nv) {
    double outward = 0;
    for (int v = 0; v + 1 < nv; ++v) {
        Vec3 centre{0, 0, 0};
        for (int u = 0; u + 1 < nu; ++u) {
            const Vec3 p = point(u, v);
            centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
        }
        centre = {centre.x / (nu - 1), centre.y / (nu - 1), centre.z / (nu - 1)};
        for (int u = 0; u + 1 < nu; ++u) {
            const Vec3 a = point(u, v), b = point(u + 1, v), c = point(u + 1, v + 1);
            outward += Dot(Normal(a, b, c), Sub(a, centre));
        }
    }
    return outward < 0;
}

// Each grid quad as a quad where it kept four corners, and as two triangles;
// collapsed triangles are dropped.
void AddFaces(Mesh& mesh, const GridPoints& point, const std::vector<std::uint32_t>& vertexOf, bool flip) {
    // Corners as grid points; their vertices are the welded ones.
    auto addTriangle = [&](std::uint32_t pa, std::uint32_t pb, std::uint32_t pc, bool loose) {
        const std::uint32_t a = vertexOf[pa], b = vertexOf[pb], c = vertexOf[pc];
        if (a == b || b == c || a == c) return;
        const std::array<std::uint32_t, 3> t =
            flip ? std::array<std::uint32_t, 3>{a, c, b} : std::array<std::uint32_t, 3>{a, b, c};
        mesh.triangles.push_back(t);
        mesh.triangleGridPoints.push_back(flip ? std::array<std::uint32_t, 3>{pa, pc, pb}
                                               : std::array<std::uint32_t, 3>{pa, pb, pc});
        if (loose) {
            mesh.looseTriangles.push_back(t);
            mesh.looseTriangleGridPoints.push_back(mesh.triangleGridPoints.back());
        }
    };
    // Room for every quad kept whole; loose triangles are few.
    const auto cells = static_cast<std::size_t>(std::max(mesh.rowCount - 1, 0) * std::max(mesh.profileCount - 1, 0));
    mesh.quads.reserve(cells);
    mesh.quadGridPoints.reserve(cells);
    mesh.triangles.reserve(2 * cells);
    mesh.triangleGridPoints.reserve(2 * cells);
    for (int v = 0; v + 1 < mesh.rowCount; ++v) {
        for (int u = 0; u + 1 < mesh.profileCount; ++u) {
            const std::uint32_t pa = point.Index(u, v), pb = point.Index(u + 1, v);
            const std::uint32_t pc = point.Index(u + 1, v + 1), pd = point.Index(u, v + 1);
            const std::uint32_t a = vertexOf[pa], b = vertexOf[pb], c = vertexOf[pc], d = vertexOf[pd];
            const bool quad = a != b && a != c && a != d && b != c && b != d && c != d;
            if (quad) {
                mesh.quads.push_back(flip ? std::array<std::uint32_t, 4>{a, d, c, b}
                                          : std::array<std::uint32_t, 4>{a, b, c, d});
                mesh.quadGridPoints.push_back(flip ? std::array<std::uint32_t, 4>{pa, pd, pc, pb}
                                                   : std::array<std::uint32_t, 4>{pa, pb, pc, pd});
            }
            addTriangle(pa, pb, pc, !quad);
            addTriangle(pa, pc, pd, !quad);
        }
    }
}

// A surface points outward when it encloses a positive volume. The rows'
// centres cannot tell where a row reaches across the axis: the faces there
// turn inside out, and the larger part decides. An open cylinder is judged
// as if closed: its ends lie in planes through the axis, so closing them
// adds nothing to the volume about the origin, and it is wound as the same
// tube with caps. Returns the surface as it is left: turning every face over
// changes only the volume's sign (each term is negated exactly, and so is
// their sum).
MeshStats TurnSurfaceOutward(Mesh& mesh) {
    MeshStats stats = MeasureSurface(mesh);
    if (!(stats.volume < 0)) return stats;
    stats.volume = -stats.volume;
    for (auto& q : mesh.quads) std::swap(q[1], q[3]);
    for (auto& q : mesh.quadGridPoints) std::swap(q[1], q[3]);
    for (auto& t : mesh.triangles) std::swap(t[1], t[2]);
    for (auto& t : mesh.triangleGridPoints) std::swap(t[1], t[2]);
    for (auto& t : mesh.looseTriangles) std::swap(t[1], t[2]);
    for (auto& t : mesh.looseTriangleGridPoints) std::swap(t[1], t[2]);
    return stats;
}

// The box, the volume and the area, in the triangles' order.
void MeasureGeometry(const Mesh& mesh, MeshStats& s) {
    s.min = s.max = mesh.vertices.empty() ? Vec3{0, 0, 0} : mesh.vertices[0];
    for (const Vec3& p : mesh.vertices) {
        s.min = {std::min(s.min.x, p.x), std::min(s.min.y, p.y), std::min(s.min.z, p.z)};
        s.max = {std::max(s.max.x, p.x), std::max(s.max.y, p.y), std::max(s.max.z, p.z)};
    }
    s.volume = s.area = 0;
    for (const auto& t : mesh.triangles) {
        const Vec3 &a = mesh.vertices[t[0]], &b = mesh.vertices[t[1]], &c = mesh.vertices[t[2]];
        s.volume += Dot(a, Cross(b, c)) / 6;
        const Vec3 n = Normal(a, b, c);
        s.area += std::sqrt(Dot(n, n)) / 2;
    }
}

}  // namespace

Mesh BuildMesh(const SpyrPassRecord& record) {
    MeshStats surface;
    return BuildMesh(record, surface);
}

WeldedPoints WeldPoints(const std::vector<Vec3>& points, std::uint32_t profileCount) {
    const double eps = WeldTolerance(points, profileCount);
    std::vector<std::uint32_t> parent = Singletons(points.size());
    if (!JoinByCubes(points, eps, parent)) JoinBySort(points, eps, parent);
    return Number(points, parent);
}

WeldedPoints WeldPointsBySort(const std::vector<Vec3>& points, std::uint32_t profileCount) {
    std::vector<std::uint32_t> parent = Singletons(points.size());
    JoinBySort(points, WeldTolerance(points, profileCount), parent);
    return Number(points, parent);
}

Mesh BuildMesh(const SpyrPassRecord& record, MeshStats& surface) {
    Mesh mesh;
    mesh.profileCount = record.ProfileCount;
    mesh.rowCount = record.RowCount;
    mesh.cylinder = record.SurfaceKind == SPYR_SURFACE_KIND_CYLINDER;
    const GridPoints point{record, static_cast<std::uint32_t>(mesh.profileCount)};
    const auto n = static_cast<std::uint32_t>(mesh.profileCount * mesh.rowCount);
    std::vector<Vec3> points;
    points.reserve(n);
    for (int v = 0; v < mesh.rowCount; ++v) {
        for (int u = 0; u < mesh.profileCount; ++u) points.push_back(point(u, v));
    }
    WeldedPoints welded = WeldPoints(points, point.nu);
    mesh.vertices = std::move(welded.vertices);
    AddFaces(mesh, point, welded.vertexOf, GridFacesInward(point, mesh.profileCount, mesh.rowCount));
    surface = TurnSurfaceOutward(mesh);
    return mesh;
}

void ScaleMesh(Mesh& mesh, double scale) {
    for (Vec3& p : mesh.vertices) p = {p.x * scale, p.y * scale, p.z * scale};
}

MeshStats Measure(const Mesh& mesh) {
    MeshStats s = MeasureSurface(mesh);
    s.crossings = CountCrossings(mesh);
    return s;
}

MeshStats MeasureSurface(const Mesh& mesh) {
    MeshStats s;
    MeasureGeometry(mesh, s);
    // Closed: every edge in exactly two triangles, once in each direction.
    // Each use of an edge is filed under its lower vertex (a counting sort);
    // a vertex's uses are then gathered into its edges by their higher end,
    // which marks the edge it has under this vertex until the next one. The
    // triangles on an edge are one part.
    struct Use {
        std::uint32_t higher;    // the edge's other end
        std::uint32_t triangle;  // whose edge it is
        bool forward;            // walked from the lower to the higher
    };
    std::vector<std::uint32_t> start(mesh.vertices.size() + 2, 0);
    for (const auto& t : mesh.triangles) {
        for (std::size_t k = 0; k < 3; ++k) ++start[std::min(t[k], t[(k + 1) % 3]) + 2];
    }
    for (std::size_t v = 2; v < start.size(); ++v) start[v] += start[v - 1];
    std::vector<Use> uses(3 * mesh.triangles.size());
    for (std::uint32_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t a = t[k], b = t[(k + 1) % 3];
            uses[start[std::min(a, b) + 1]++] = {std::max(a, b), i, a < b};
        }
    }
    struct Edge {
        std::uint32_t uses, forward, triangle;  // the first triangle on it
    };
    std::vector<Edge> edges;
    edges.reserve(uses.size() / 2 + 1);
    constexpr std::uint32_t kNone = UINT32_MAX;
    std::vector<std::uint32_t> edgeTo(mesh.vertices.size(), kNone);  // by higher end, under one lower vertex
    std::vector<std::uint32_t> part(mesh.triangles.size());
    std::iota(part.begin(), part.end(), 0u);
    for (std::size_t v = 0; v + 1 < start.size(); ++v) {
        const Use* const first = uses.data() + start[v];
        const Use* const last = uses.data() + start[v + 1];
        for (const Use* u = first; u != last; ++u) {
            std::uint32_t& e = edgeTo[u->higher];
            if (e == kNone) {
                e = static_cast<std::uint32_t>(edges.size());
                edges.push_back({1, u->forward, u->triangle});
            } else {
                ++edges[e].uses;
                edges[e].forward += u->forward;
                Join(part, edges[e].triangle, u->triangle);
            }
        }
        for (const Use* u = first; u != last; ++u) edgeTo[u->higher] = kNone;
    }
    for (const Edge& e : edges) {
        if (e.uses == 1)
            ++s.openEdges;
        else if (e.uses > 2)
            ++s.sharedEdges;
        else if (e.forward != 1)
            ++s.flippedEdges;
    }
    for (std::uint32_t i = 0; i < part.size(); ++i) s.parts += part[i] == i;
    s.closed = !uses.empty() && s.openEdges == 0 && s.sharedEdges == 0 && s.flippedEdges == 0;
    return s;
}

MeshStats Remeasure(const Mesh& mesh, const MeshStats& surface) {
    MeshStats s = surface;
    MeasureGeometry(mesh, s);
    return s;
}

}  // namespace spyr_mesh
