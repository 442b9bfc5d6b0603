// A picture of the coil: orthographic three-quarter view, painter's order,
// one flat-shaded polygon per triangle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mesh/MeshWriters.h"
#include "geometry/Pi.h"

namespace spyr_mesh {

std::string WriteSvg(const Mesh& mesh, const char* unit) {
    using spyr::kPi;
    // Turn 45 degrees about the axis, then tilt 30 degrees towards the viewer.
    const double yaw = kPi / 4, pitch = kPi / 6;
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    auto view = [&](const Vec3& p) {
        const double x = cy * p.x - sy * p.y;
        const double y = sy * p.x + cy * p.y;  // into the screen before the tilt
        return Vec3{x, sp * y + cp * p.z, cp * y - sp * p.z};  // x right, y up, z depth (away)
    };
    std::vector<Vec3> v(mesh.vertices.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = view(mesh.vertices[i]);

    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (!v.empty()) {
        minX = maxX = v[0].x;
        minY = maxY = v[0].y;
    }
    for (const Vec3& p : v) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double size = 512, margin = 16;
    // Drawn in picture units, so that the picture, its shading included, is
    // the same at every scale: normals of millimetre-sized faces at a tiny
    // scale would vanish below the smallest double.
    // Divided first: a coil near the smallest double has no reciprocal.
    const double span = std::max(maxX - minX, maxY - minY), drawn = size - 2 * margin;
    auto toPicture = [&](double d) { return span > 0 ? d / span * drawn : d; };
    const double offsetX = margin + (drawn - toPicture(maxX - minX)) / 2;
    const double offsetY = margin + (drawn - toPicture(maxY - minY)) / 2;
    for (Vec3& p : v) p = {toPicture(p.x - minX), toPicture(p.y - minY), toPicture(p.z)};
    // Picture coordinates, centred, y pointing down.
    auto screenX = [&](double x) { return offsetX + x; };
    auto screenY = [&](double y) { return size - offsetY - y; };

    struct Face {
        double depth;
        std::array<std::uint32_t, 3> t;
        double shade;
    };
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

    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                  static_cast<int>(size), static_cast<int>(size), static_cast<int>(size), static_cast<int>(size));
    out += buf;
    out += "<rect width=\"100%\" height=\"100%\" fill=\"#f4f4f0\"/>\n<g stroke-width=\"0.4\" stroke-linejoin=\"round\">\n";
    for (const Face& f : faces) {
        const int r = static_cast<int>(std::lround(30 + 190 * f.shade));
        const int g = static_cast<int>(std::lround(70 + 150 * f.shade));
        const int b = static_cast<int>(std::lround(110 + 140 * f.shade));
        std::snprintf(buf, sizeof buf,
                      "<polygon points=\"%.2f,%.2f %.2f,%.2f %.2f,%.2f\" fill=\"#%02x%02x%02x\" stroke=\"#%02x%02x%02x\"/>\n",
                      screenX(v[f.t[0]].x), screenY(v[f.t[0]].y), screenX(v[f.t[1]].x), screenY(v[f.t[1]].y),
                      screenX(v[f.t[2]].x), screenY(v[f.t[2]].y), r, g, b, r, g, b);
        out += buf;
    }
    out += "</g>\n";
    // The coil's box in the file's unit, so a picture says how big it is.
    const MeshStats stats = Measure(mesh);
    std::snprintf(buf, sizeof buf,
                  "<text x=\"%d\" y=\"%d\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#555\">"
                  "%.4g \xC3\x97 %.4g \xC3\x97 %.4g %s</text>\n",
                  static_cast<int>(margin), static_cast<int>(size - 4), stats.max.x - stats.min.x,
                  stats.max.y - stats.min.y, stats.max.z - stats.min.z, unit);
    out += buf;
    out += "</svg>\n";
    return out;
}

}  // namespace spyr_mesh
