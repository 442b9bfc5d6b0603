// 3MF: an OPC package, that is a ZIP of three parts, written here in full
// (stored entries, no compression) so that the mesh room needs no library,
// also in the WebAssembly build.
//
// Coordinates are written as floats, the type 3MF readers commonly parse
// them to and the one STL already holds: each in the fewest digits that read
// back as the same float, so the file holds STL's very triangles (what the
// floats lose of the double mesh, FloatLoss says for both). Numbers that are
// not finite have no form here; hosts refuse such scales before writing.
//
// The model's unit is the millimetre. A mesh left in model units (no scale)
// is written in millimetres all the same, one unit a millimetre, just as an
// STL of it, which names no unit, is read.
#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "mesh/MeshWriters.h"
#include "mesh/PlainNumbers.h"

namespace spyr_mesh {
namespace {

constexpr std::array<std::uint32_t, 256> CrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// ZIP's CRC-32 (reflected, polynomial 0x04C11DB7).
std::uint32_t Crc32(const std::string& bytes) {
    static constexpr std::array<std::uint32_t, 256> kTable = CrcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) c = kTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutU16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// ZIP's fields are 32 bits wide; a larger archive would need ZIP64, which a
// coil's mesh (at most 257 x 257 grid points) never comes near.
std::uint32_t Fits32(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::length_error("3MF: the model is too large for a ZIP without ZIP64");
    return static_cast<std::uint32_t>(n);
}

struct Part {
    const char* name;
    std::string bytes;
};

// Stored entries dated 1980-01-01 00:00, the earliest DOS date, so that the
// same mesh always gives the same bytes.
std::string Zip(const std::vector<Part>& parts) {
    constexpr std::uint32_t kVersion = 20, kDosTime = 0, kDosDate = (1 << 5) | 1;
    std::string out, directory;
    for (const Part& part : parts) {
        const std::string name = part.name;
        const std::uint32_t crc = Crc32(part.bytes), size = Fits32(part.bytes.size());
        const std::uint32_t offset = Fits32(out.size());
        PutU32(out, 0x04034B50u);
        PutU16(out, kVersion);
        PutU16(out, 0);  // flags
        PutU16(out, 0);  // stored
        PutU16(out, kDosTime);
        PutU16(out, kDosDate);
        PutU32(out, crc);
        PutU32(out, size);
        PutU32(out, size);
        PutU16(out, Fits32(name.size()));
        PutU16(out, 0);  // extra field
        out += name;
        out += part.bytes;

        PutU32(directory, 0x02014B50u);
        PutU16(directory, kVersion);  // made by: MS-DOS attributes, ZIP 2.0
        PutU16(directory, kVersion);
        PutU16(directory, 0);
        PutU16(directory, 0);
        PutU16(directory, kDosTime);
        PutU16(directory, kDosDate);
        PutU32(directory, crc);
        PutU32(directory, size);
        PutU32(directory, size);
        PutU16(directory, Fits32(name.size()));
        PutU16(directory, 0);  // extra field
        PutU16(directory, 0);  // comment
        PutU16(directory, 0);  // disk
        PutU16(directory, 0);  // internal attributes
        PutU32(directory, 0);  // external attributes
        PutU32(directory, offset);
        directory += name;
    }
    const std::uint32_t directoryOffset = Fits32(out.size());
    out += directory;
    PutU32(out, 0x06054B50u);
    PutU16(out, 0);  // this disk
    PutU16(out, 0);  // the directory's disk
    PutU16(out, static_cast<std::uint32_t>(parts.size()));
    PutU16(out, static_cast<std::uint32_t>(parts.size()));
    PutU32(out, Fits32(directory.size()));
    PutU32(out, directoryOffset);
    PutU16(out, 0);  // comment
    return out;
}

void PutIndex(std::string& out, std::uint32_t v) {
    char buf[16];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

std::string Model(const Mesh& mesh) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<model unit=\"millimeter\" xml:lang=\"en-US\" "
        "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">\n"
        "<resources>\n";
    // A mesh object holds at least one triangle: a mesh without faces is an
    // empty build, not an object.
    const bool solid = !mesh.triangles.empty();
    if (solid) {
        out += "<object id=\"1\" type=\"model\">\n<mesh>\n<vertices>\n";
        for (const Vec3& p : mesh.vertices) {
            out += "<vertex x=\"" + PlainFloat(static_cast<float>(p.x)) + "\" y=\"" +
                   PlainFloat(static_cast<float>(p.y)) + "\" z=\"" + PlainFloat(static_cast<float>(p.z)) + "\"/>\n";
        }
        out += "</vertices>\n<triangles>\n";
        for (const auto& t : mesh.triangles) {
            out += "<triangle v1=\"";
            PutIndex(out, t[0]);
            out += "\" v2=\"";
            PutIndex(out, t[1]);
            out += "\" v3=\"";
            PutIndex(out, t[2]);
            out += "\"/>\n";
        }
        out += "</triangles>\n</mesh>\n</object>\n";
    }
    out += "</resources>\n<build>\n";
    if (solid) out += "<item objectid=\"1\"/>\n";
    out += "</build>\n</model>\n";
    return out;
}

}  // namespace

std::string Write3mf(const Mesh& mesh) {
    std::vector<Part> parts;
    parts.push_back({"[Content_Types].xml",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                     "<Default Extension=\"rels\" "
                     "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
                     "<Default Extension=\"model\" "
                     "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
                     "</Types>\n"});
    parts.push_back({"_rels/.rels",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                     "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                     "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
                     "</Relationships>\n"});
    parts.push_back({"3D/3dmodel.model", Model(mesh)});
    return Zip(parts);
}

}  // namespace spyr_mesh
