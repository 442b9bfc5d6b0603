#include "PluginLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace spyr_test {

const char* g_programPath = nullptr;

const Plugin& LoadPlugin() {
    static const Plugin plugin = [] {
        void* handle = ::dlopen(SPYR_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", SPYR_PLUGIN_PATH, ::dlerror());
            std::abort();
        }
        Plugin p{};
        p.name = reinterpret_cast<PluginNameHQ2Fn>(::dlsym(handle, "PluginNameHQ2"));
        p.rgst = reinterpret_cast<PluginRgstHQ2Fn>(::dlsym(handle, "PluginRgstHQ2"));
        p.exec = reinterpret_cast<PluginExecHQ2Fn>(::dlsym(handle, "PluginExecHQ2"));
        if (p.name == nullptr || p.rgst == nullptr || p.exec == nullptr) {
            std::fprintf(stderr, "an entry point is missing from %s\n", SPYR_PLUGIN_PATH);
            std::abort();
        }
        return p;
    }();
    return plugin;
}

bool Record::Untouched() const {
    const unsigned char* b = bytes();
    for (std::size_t i = 0; i < sizeof(SpyrPassRecord); ++i) {
        if (b[i] != fill_) return false;
    }
    return true;
}

bool Record::SameCoil(const Record& other) const {
    const SpyrPassRecord& a = **this;
    const SpyrPassRecord& b = *other;
    if (a.SurfaceKind != b.SurfaceKind || a.ProfileCount != b.ProfileCount || a.RowCount != b.RowCount) return false;
    if (a.ProfileCount < 1 || a.ProfileCount > SPYR_GRID_MAX || a.RowCount < 1 || a.RowCount > SPYR_GRID_MAX) {
        return false;
    }
    for (int u = 0; u < a.ProfileCount; ++u) {
        if (std::memcmp(a.Grid[u], b.Grid[u], sizeof(SpyrDbl3D) * static_cast<std::size_t>(a.RowCount)) != 0) {
            return false;
        }
    }
    return true;
}

std::u16string ToUtf16(const std::string& path) { return std::u16string(path.begin(), path.end()); }

void Exec(const std::string& utf8Path, Record& record) {
    const std::u16string wide = ToUtf16(utf8Path);
    std::vector<SpyrChar16> units(wide.begin(), wide.end());
    units.push_back(0);
    const SpyrChar16* path = units.data();
    LoadPlugin().exec(&path, record.get());
}

void ExecNullPath(Record& record) {
    const SpyrChar16* path = nullptr;
    LoadPlugin().exec(&path, record.get());
}

}  // namespace spyr_test
