// The coil designer's WebAssembly module: the host side of spyr_mesh.h with
// the plug-in linked in, so that every coil comes from PluginExecHQ2 called
// on a settings file in the module's file system (the library's private copy
// of the page's bytes), as a host calls it.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capi/spyr_mesh.h"

extern "C" void SPYR_CALL PluginExecHQ2(const SpyrChar16* const* pathRef, SpyrPassRecord* record) noexcept;

namespace {

void Number(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    out += buffer;
}

// spyr_design as JSON: {"values":[...14],"scale","step","sizes":{name: V},
// "codes":{name: code name},"nearest":{name: V},"met","rowsPerTurn",
// "smooth"}.
std::string DesignJson(const spyr_design& d) {
    std::string out = "{\"values\":[";
    for (int i = 0; i < 14; ++i) {
        if (i) out += ',';
        Number(out, d.values[i]);
    }
    out += "],\"scale\":";
    Number(out, d.scale);
    out += ",\"step\":";
    Number(out, d.step);
    const char* groups[] = {"sizes", "codes", "nearest"};
    for (int g = 0; g < 3; ++g) {
        out += std::string(",\"") + groups[g] + "\":{";
        for (int i = 0; i < SPYR_SIZE_COUNT; ++i) {
            if (i) out += ',';
            out += std::string("\"") + spyr_size_name(i) + "\":";
            if (g == 1) {
                out += std::string("\"") + spyr_design_code_name(d.codes[i]) + "\"";
            } else {
                Number(out, g == 0 ? d.sizes[i] : d.nearest[i]);
            }
        }
        out += '}';
    }
    out += std::string(",\"met\":") + (d.met ? "true" : "false") + ",\"rowsPerTurn\":";
    Number(out, d.rows_per_turn);
    out += std::string(",\"smooth\":") + (d.smooth ? "true" : "false") + "}";
    return out;
}

}  // namespace

extern "C" {

// The linked plug-in's entry point, for spyr_coil_generate_text.
EMSCRIPTEN_KEEPALIVE PluginExecHQ2Fn spyr_linked_plugin(void) { return &PluginExecHQ2; }

// spyr_design_spring for the page, which hands over numbers rather than a
// struct: the design as JSON (freed with spyr_free), or NULL and the error.
EMSCRIPTEN_KEEPALIVE char* spyr_web_design(double coilTop, double coilBtm, int mean, double wireTop, double wireBtm,
                                           double freeHeight, double turns, double pitch, int direction, int corners,
                                           int rotated, int open, int resolution, spyr_error** error) {
    spyr_spring spring{};
    spring.coil_top = coilTop;
    spring.coil_btm = coilBtm;
    spring.mean = mean;
    spring.wire_top = wireTop;
    spring.wire_btm = wireBtm;
    spring.free_height = freeHeight;
    spring.turns = turns;
    spring.pitch = pitch;
    spring.direction = direction;
    spring.corners = corners;
    spring.rotated = rotated;
    spring.open = open;
    spring.resolution = resolution;
    spyr_design* design = spyr_design_spring(&spring, error);
    if (design == nullptr) return nullptr;
    const std::string json = DesignJson(*design);
    spyr_free(design);
    auto* out = static_cast<char*>(std::malloc(json.size() + 1));
    if (out != nullptr) std::memcpy(out, json.c_str(), json.size() + 1);
    return out;
}

}  // extern "C"
