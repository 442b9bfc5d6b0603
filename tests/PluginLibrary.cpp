#include "PluginLibrary.h"

#include <stdexcept>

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

HostPath::HostPath(const std::string& ascii) {
    for (const char c : ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) throw std::invalid_argument("test paths are ASCII: " + ascii);
        units_.push_back(static_cast<SpyrChar16>(c));
    }
    units_.push_back(0);
    pointer_ = units_.data();
}

void Exec(const std::string& path, Record& record) {
    const HostPath host(path);
    LoadPlugin().exec(host.ref(), record.get());
}

void ExecNullPath(Record& record) {
    const SpyrChar16* path = nullptr;
    LoadPlugin().exec(&path, record.get());
}

}  // namespace spyr_test
