// A picture of the coil: orthographic three-quarter view, painter's order,
// one flat-shaded polygon per triangle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "geometry/Pi.h"
#include "mesh/MeshWriters.h"
#include "mesh/PlainNumbers.h"

namespace spyr_mesh {
namespace {

constexpr double kSize = 512, kMargin = 16;

// Turned 45 degrees about the axis, then tilted 30 degrees towards the
// viewer: x right, y up, z depth (away).
std::vector<Vec3> ViewedVertices(const Mesh& mesh) {
    using spyr::kPi;
    const double yaw = kPi / 4, pitch = kPi / 6;
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    std::vector<Vec3> v(mesh.vertices.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Vec3& p = mesh.vertices[i];
        const double x = cy * p.x - sy * p.y;
        const double y = sy * p.x + cy * p.y;  // into the screen before the tilt
        v[i] = {x, sp * y + cp * p.z, cp * y - sp * p.z};
    }
    return v;
}

// View coordinates to the picture's. The picture is drawn in its own units,
// so that it is the same at every scale, its shading included: the normals
// of tiny faces would vanish below the smallest double.
class Frame {
public:
    explicit Frame(const std::vector<Vec3>& v) {
        if (!v.empty()) {
            minX_ = maxX_ = v[0].x;
            minY_ = maxY_ = v[0].y;
        }
        for (const Vec3& p : v) {
            minX_ = std::min(minX_, p.x);
            maxX_ = std::max(maxX_, p.x);
            minY_ = std::min(minY_, p.y);
            maxY_ = std::max(maxY_, p.y);
        }
        span_ = std::max(maxX_ - minX_, maxY_ - minY_);
        offsetX_ = kMargin + (kDrawn - Scaled(maxX_ - minX_)) / 2;
        offsetY_ = kMargin + (kDrawn - Scaled(maxY_ - minY_)) / 2;
    }
    // A view point in picture units, from the frame's lower left corner.
    Vec3 InPicture(const Vec3& p) const { return {Scaled(p.x - minX_), Scaled(p.y - minY_), Scaled(p.z)}; }
    // Where a point in picture units goes: centred, y pointing down.
    double X(double x) const { return offsetX_ + x; }
    double Y(double y) const { return kSize - offsetY_ - y; }

private:
    static constexpr double kDrawn = kSize - 2 * kMargin;
    // Divided first: a coil near the smallest double has no reciprocal.
    double Scaled(double d) const { return span_ > 0 ? d / span_ * kDrawn : d; }

    double minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0, span_ = 0, offsetX_ = 0, offsetY_ = 0;
};

struct Face {
    double depth;
    std::array<std::uint32_t, 3> t;
    double shade;
};

// The faces to paint, farthest first, each with its light.
std::vector<Face> ShadedFaces(const Mesh& mesh, const std::vector<Vec3>& v) {
    std::vector<Face> faces;
    faces.reserve(mesh.triangles.size());
    const Vec3 light = {-0.5, 0.65, -0.55};  // towards the viewer, from the upper left
    const double lightLen = std::sqrt(light.x * light.x + light.y * light.y + light.z * light.z);
    for (const auto& t : mesh.triangles) {
        // The view flips handedness (y up, depth away), so the true normal
        // is the negated cross product.
        const Vec3 m = Normal(v[t[0]], v[t[1]], v[t[2]]);
        const Vec3 n = {-m.x, -m.y, -m.z};
        const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (len == 0) continue;
        // Faces turned away are hidden on a closed mesh; an open tube shows
        // its inside, lit as the other side.
        if (n.z > 0 && !mesh.cylinder) continue;
        double lambert = (n.x * light.x + n.y * light.y + n.z * light.z) / (len * lightLen);
        if (mesh.cylinder && n.z > 0) lambert = -lambert;
        const double depth = (v[t[0]].z + v[t[1]].z + v[t[2]].z) / 3;
        faces.push_back({depth, t, 0.12 + 0.88 * std::max(0.0, lambert)});
    }
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth > b.depth; });
    return faces;
}

}  // namespace

std::string WriteSvg(const Mesh& mesh, const char* unit) {
    std::vector<Vec3> v = ViewedVertices(mesh);
    const Frame frame(v);
    for (Vec3& p : v) p = frame.InPicture(p);
    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                  static_cast<int>(kSize), static_cast<int>(kSize), static_cast<int>(kSize), static_cast<int>(kSize));
    out += buf;
    out +=
        "<rect width=\"100%\" height=\"100%\" fill=\"#f4f4f0\"/>\n<g stroke-width=\"0.4\" stroke-linejoin=\"round\">\n";
    for (const Face& f : ShadedFaces(mesh, v)) {
        const int r = static_cast<int>(std::lround(30 + 190 * f.shade));
        const int g = static_cast<int>(std::lround(70 + 150 * f.shade));
        const int b = static_cast<int>(std::lround(110 + 140 * f.shade));
        out += "<polygon points=\"";
        for (std::size_t k = 0; k < 3; ++k) {
            if (k > 0) out += ' ';
            out += PlainFixed(frame.X(v[f.t[k]].x), 2) + "," + PlainFixed(frame.Y(v[f.t[k]].y), 2);
        }
        std::snprintf(buf, sizeof buf, "\" fill=\"#%02x%02x%02x\" stroke=\"#%02x%02x%02x\"/>\n", r, g, b, r, g, b);
        out += buf;
    }
    out += "</g>\n";
    // The coil's box in the file's unit, so a picture says how big it is.
    const MeshStats stats = Measure(mesh);
    std::snprintf(buf, sizeof buf, "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#555\">",
                  static_cast<int>(kMargin), static_cast<int>(kSize - 4));
    out += buf;
    out += PlainG(stats.max.x - stats.min.x, 4) + " \xC3\x97 " + PlainG(stats.max.y - stats.min.y, 4) + " \xC3\x97 " +
           PlainG(stats.max.z - stats.min.z, 4) + " " + unit + "</text>\n";
    out += "</svg>\n";
    return out;
}

}  // namespace spyr_mesh
