// Write3mf's packages read back by Debian's lib3mf, a reader we did not
// write, in its strict mode (a warning is an error): millimetres, the
// mesh's own vertices as floats, its triangles index for index, one object
// in the build; whatever the process's locale.
#include <gtest/gtest.h>

#include <Model/COM/NMR_DLLInterfaces.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "PluginLibrary.h"
#include "SameBits.h"
#include "TempDir.h"
#include "mesh/Mesh.h"
#include "mesh/MeshWriters.h"
#include "mesh/PlainNumbers.h"

namespace spyr_test {
namespace {

using spyr_mesh::Mesh;

struct Released {
    void operator()(NMR::PLib3MFBase* p) const { NMR::lib3mf_release(p); }
};
using Handle = std::unique_ptr<NMR::PLib3MFBase, Released>;

struct Object {
    DWORD id = 0, type = 0;
    std::vector<NMR::MODELMESHVERTEX> vertices;
    std::vector<NMR::MODELMESHTRIANGLE> triangles;
    bool manifold = false;  // lib3mf's own verdict: closed and consistently oriented
};

struct Item {
    DWORD objectId = 0;
    bool transformed = true;
};

// What lib3mf makes of a package: the error that stopped it, or its model.
struct Read {
    std::string error;
    DWORD warnings = 0, unit = 0;
    std::vector<Object> objects;
    std::vector<Item> items;
};

Read Failed(NMR::PLib3MFBase* instance, const char* call) {
    DWORD code = 0;
    LPCSTR message = nullptr;
    if (instance != nullptr) NMR::lib3mf_getlasterror(instance, &code, &message);
    Read r;
    r.error = std::string(call) + ": " + std::to_string(code) + " " + (message != nullptr ? message : "");
    return r;
}

Read ReadWithLib3mf(const std::string& bytes) {
    Read r;
    NMR::PLib3MFModel* rawModel = nullptr;
    if (NMR::lib3mf_createmodel(&rawModel) != LIB3MF_OK) return Failed(nullptr, "createmodel");
    const Handle model(rawModel);
    NMR::PLib3MFModelReader* rawReader = nullptr;
    if (NMR::lib3mf_model_queryreader(model.get(), "3mf", &rawReader) != LIB3MF_OK) {
        return Failed(model.get(), "queryreader");
    }
    const Handle reader(rawReader);
    NMR::lib3mf_reader_setstrictmodeactive(reader.get(), true);
    std::vector<BYTE> buffer(bytes.begin(), bytes.end());
    if (NMR::lib3mf_reader_readfrombuffer(reader.get(), buffer.data(), buffer.size()) != LIB3MF_OK) {
        return Failed(reader.get(), "readfrombuffer");
    }
    NMR::lib3mf_reader_getwarningcount(reader.get(), &r.warnings);
    NMR::lib3mf_model_getunit(model.get(), &r.unit);

    NMR::PLib3MFModelResourceIterator* rawObjects = nullptr;
    NMR::lib3mf_model_getobjects(model.get(), &rawObjects);
    const Handle objects(rawObjects);
    for (BOOL more = false; NMR::lib3mf_resourceiterator_movenext(objects.get(), &more) == LIB3MF_OK && more;) {
        NMR::PLib3MFModelResource* rawObject = nullptr;
        NMR::lib3mf_resourceiterator_getcurrent(objects.get(), &rawObject);
        const Handle object(rawObject);
        Object o;
        NMR::lib3mf_resource_getresourceid(object.get(), &o.id);
        NMR::lib3mf_object_gettype(object.get(), &o.type);
        BOOL isMesh = false;
        NMR::lib3mf_object_ismeshobject(object.get(), &isMesh);
        if (isMesh) {
            DWORD nv = 0, nt = 0;
            NMR::lib3mf_meshobject_getvertexcount(object.get(), &nv);
            NMR::lib3mf_meshobject_gettrianglecount(object.get(), &nt);
            o.vertices.resize(nv);
            o.triangles.resize(nt);
            if (nv > 0) NMR::lib3mf_meshobject_getvertices(object.get(), o.vertices.data(), nv, nullptr);
            if (nt > 0) NMR::lib3mf_meshobject_gettriangleindices(object.get(), o.triangles.data(), nt, nullptr);
            BOOL manifold = false;
            NMR::lib3mf_meshobject_ismanifoldandoriented(object.get(), &manifold);
            o.manifold = manifold;
        }
        r.objects.push_back(o);
    }

    NMR::PLib3MFModelBuildItemIterator* rawItems = nullptr;
    NMR::lib3mf_model_getbuilditems(model.get(), &rawItems);
    const Handle items(rawItems);
    for (BOOL more = false; NMR::lib3mf_builditemiterator_movenext(items.get(), &more) == LIB3MF_OK && more;) {
        NMR::PLib3MFModelBuildItem* rawItem = nullptr;
        NMR::lib3mf_builditemiterator_getcurrent(items.get(), &rawItem);
        const Handle item(rawItem);
        Item i;
        NMR::lib3mf_builditem_getobjectresourceid(item.get(), &i.objectId);
        BOOL transformed = true;
        NMR::lib3mf_builditem_hasobjecttransform(item.get(), &transformed);
        i.transformed = transformed;
        r.items.push_back(i);
    }
    return r;
}

bool SameFloat(float a, float b) { return spyr::SameBits(&a, &b); }

// The mesh as lib3mf read it: one object of type model with the mesh's
// vertices, as floats to the bit, and its triangles; one build item, as it
// stands, placing that object. A mesh without faces is an empty build.
void ExpectReadAs(const Read& r, const Mesh& mesh, const std::string& what) {
    ASSERT_EQ(r.error, "") << what;
    EXPECT_EQ(r.warnings, 0u) << what;
    EXPECT_EQ(r.unit, static_cast<DWORD>(NMR::MODELUNIT_MILLIMETER)) << what;
    if (mesh.triangles.empty()) {
        EXPECT_EQ(r.objects.size(), 0u) << what;
        EXPECT_EQ(r.items.size(), 0u) << what;
        return;
    }
    ASSERT_EQ(r.objects.size(), 1u) << what;
    const Object& o = r.objects[0];
    EXPECT_EQ(o.type, static_cast<DWORD>(NMR::MODELOBJECTTYPE_MODEL)) << what;
    ASSERT_EQ(o.vertices.size(), mesh.vertices.size()) << what;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const spyr_mesh::Vec3& p = mesh.vertices[i];
        const float* q = o.vertices[i].m_fPosition;
        const bool same = SameFloat(q[0], static_cast<float>(p.x)) && SameFloat(q[1], static_cast<float>(p.y)) &&
                          SameFloat(q[2], static_cast<float>(p.z));
        if (!same && differ++ < 3) {
            ADD_FAILURE() << what << ": vertex " << i << " read as " << q[0] << " " << q[1] << " " << q[2];
        }
    }
    EXPECT_EQ(differ, 0u) << what << ": vertices that read back otherwise";
    ASSERT_EQ(o.triangles.size(), mesh.triangles.size()) << what;
    std::size_t moved = 0;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        for (int k = 0; k < 3; ++k) moved += o.triangles[t].m_nIndices[k] != mesh.triangles[t][k];
    }
    EXPECT_EQ(moved, 0u) << what << ": triangle corners that read back otherwise";
    ASSERT_EQ(r.items.size(), 1u) << what;
    EXPECT_EQ(r.items[0].objectId, o.id) << what;
    EXPECT_FALSE(r.items[0].transformed) << what;
}

// The coil the plug-in makes of a few lines of [Setup], welded, at `scale`
// millimetres per model unit (0: left in model units).
Mesh CoilMesh(const TempDir& dir, const std::string& setup, double scale) {
    Record record;
    Exec(dir.Write("coil.ini", "[Setup]\n" + setup), record);
    Mesh mesh = spyr_mesh::BuildMesh(*record);
    if (scale > 0) spyr_mesh::ScaleMesh(mesh, scale);
    return mesh;
}

TEST(ThreeMf, Lib3mfReadsTheMeshAsWritten) {
    const struct {
        const char* what;
        const char* setup;  // nullptr: the empty mesh
        double scale;
        bool manifold;  // what lib3mf should say
    } rows[] = {
        {"defaults, in model units", "", 0, true},
        {"defaults in millimetres", "", 10, true},
        {"conical, 17 x 65", "DemtTop=200\nDemtBtm=40\nTotalCoils=120\nCoilAR=4\n", 10, true},
        {"octagon, 5 x 257", "ShapeNum=6\nCoilAR=6\n", 10, true},
        // No end caps: two rings of edges border one face each.
        {"open cylinder", "isCylinder=1\n", 10, false},
        // A tube of no width welds to rows of points without a face.
        {"tube of no width", "WidthTop=0\nWidthBtm=0\n", 10, false},
        {"the empty mesh", nullptr, 0, false},
    };
    for (const auto& row : rows) {
        TempDir dir;
        const Mesh mesh = row.setup != nullptr ? CoilMesh(dir, row.setup, row.scale) : Mesh{};
        const Read r = ReadWithLib3mf(spyr_mesh::Write3mf(mesh));
        ExpectReadAs(r, mesh, row.what);
        if (mesh.triangles.empty()) continue;
        EXPECT_GT(mesh.vertices.size(), 100u) << row.what << ": a real coil";
        ASSERT_EQ(r.objects.size(), 1u) << row.what;
        EXPECT_EQ(r.objects[0].manifold, row.manifold) << row.what;
    }
}

// A byte changed inside a part: lib3mf refuses the package, so it does check
// the CRC-32 written for each part, which the reading above then confirms.
TEST(ThreeMf, Lib3mfChecksThePartsCrc) {
    TempDir dir;
    std::string bytes = spyr_mesh::Write3mf(CoilMesh(dir, "", 10));
    ASSERT_EQ(ReadWithLib3mf(bytes).error, "");
    const std::size_t at = bytes.find("<vertex x=\"");
    ASSERT_NE(at, std::string::npos);
    char& digit = bytes[at + 11];
    ASSERT_TRUE(digit >= '0' && digit <= '9') << digit;
    digit = digit == '9' ? '8' : static_cast<char>(digit + 1);
    EXPECT_NE(ReadWithLib3mf(bytes).error, "");
}

// Each coordinate in the fewest significant digits that read back as its
// float (found apart by trying every decimal of each length near it), with
// "." whatever the locale; the ones within lib3mf's range read back there.
struct Number {
    double value;
    const char* written;
    bool lib3mf;  // lib3mf takes coordinates up to 1e9 only
};

// clang-format off
const Number kNumbers[] = {
    {0.5, "0.5", true},
    {0.1, "0.1", true},
    {-2.5, "-2.5", true},
    {-0.0, "-0", true},
    {1.0 / 3, "0.33333334", true},               // 8 digits
    {4.0 / 7, "0.5714286", true},                // 7
    {-123.456, "-123.456", true},
    {9.140625, "9.140625", true},                // a grid point of the default coil, exact
    {100000, "100000", true},
    {1e-7, "1e-07", true},
    {16777217, "16777216", true},                // beyond a float's 24 bits: the even neighbour
    {1e-40, "1e-40", true},                      // subnormal
    {1.401298464324817e-45, "1e-45", true},      // the smallest float
    {1.1754943508222875e-38, "1.1754944e-38", true},  // the smallest normal one
    // Powers of two, where floats lie twice as close below as above: the
    // nearest 8-digit decimal falls short below, the next one up reads back.
    {std::ldexp(1.0, -96), "1.2621775e-29", true},
    {std::ldexp(1.0, 87), "1.5474251e+26", false},
    {std::ldexp(1.0, 90), "1.2379401e+27", false},
    {static_cast<double>(FLT_MAX), "3.4028235e+38", false},
};
// clang-format on

TEST(ThreeMf, CoordinatesInTheFewestDigits) {
    ASSERT_STREQ(std::setlocale(LC_ALL, "C"), "C");
    for (const Number& n : kNumbers) {
        const float f = static_cast<float>(n.value);
        EXPECT_EQ(spyr_mesh::PlainFloat(f), n.written) << n.value;
        char* end = nullptr;
        EXPECT_TRUE(SameFloat(std::strtof(n.written, &end), f)) << n.written;
    }
    // Vertex i holds numbers i, i + 1 and i + 2 as x, y and z.
    Mesh mesh;
    std::vector<double> values;
    for (const Number& n : kNumbers) {
        if (n.lib3mf) values.push_back(n.value);
    }
    const std::size_t count = values.size();
    for (std::size_t i = 0; i < count; ++i) {
        mesh.vertices.push_back({values[i], values[(i + 1) % count], values[(i + 2) % count]});
        mesh.triangles.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>((i + 1) % count),
                                  static_cast<std::uint32_t>((i + 2) % count)});
    }
    const std::string bytes = spyr_mesh::Write3mf(mesh);
    for (const Number& n : kNumbers) {
        if (!n.lib3mf) continue;
        EXPECT_NE(bytes.find(std::string("<vertex x=\"") + n.written + "\" "), std::string::npos) << n.written;
    }
    ExpectReadAs(ReadWithLib3mf(bytes), mesh, "awkward numbers");
}

// A host that set de_DE.UTF-8, whose decimal mark is ",": the same bytes as
// in the C locale, and lib3mf reads the same coordinates.
TEST(ThreeMf, WrittenTheSameInAGermanLocale) {
    TempDir dir;
    const Mesh mesh = CoilMesh(dir, "TotalCoils=45.5\nWidthTop=4.0\n", 10);
    ASSERT_STREQ(std::setlocale(LC_ALL, "C"), "C");
    const std::string plain = spyr_mesh::Write3mf(mesh);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && *ci != '\0') FAIL() << "locale de_DE.UTF-8 is missing; make locale generates it";
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    const std::string mark = std::localeconv()->decimal_point;
    char printed[16];
    std::snprintf(printed, sizeof printed, "%g", 1.5);
    const std::string german = spyr_mesh::Write3mf(mesh);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(mark, ",");
    EXPECT_STREQ(printed, "1,5") << "printf follows the locale, which the writer must not";
    EXPECT_TRUE(german == plain) << "the package differs from the one written in the C locale";
    ExpectReadAs(ReadWithLib3mf(german), mesh, "written in de_DE.UTF-8");
}

}  // namespace
}  // namespace spyr_test
