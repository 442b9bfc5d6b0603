/*
 * Loads the plug-in through the platform's dynamic loader, calls it as a host would and compares
 * the records it fills. Exec and ExecNullPath both go through LoadPlugin, which loads on the first
 * call and hands back the same entry points afterwards. A failed load or a missing entry point
 * aborts the whole test process.
 */
#include "PluginLibrary.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace spyr_test {

const char* g_programPath = nullptr;

namespace {

#ifdef _WIN32
// The DLL, by the name the build gave; a bare one from the program's folder.
void* Open(const char* path) { return reinterpret_cast<void*>(::LoadLibraryA(path)); }
const char* LoadFailure() { return "LoadLibraryA failed"; }
template <typename Fn>
Fn Symbol(void* library, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name)));
}
#else
void* Open(const char* path) { return ::dlopen(path, RTLD_NOW | RTLD_LOCAL); }
const char* LoadFailure() { return ::dlerror(); }
template <typename Fn>
Fn Symbol(void* library, const char* name) {
    return reinterpret_cast<Fn>(::dlsym(library, name));
}
#endif

}  // namespace

const Plugin& LoadPlugin() {
    // The static's initialiser runs once, even with concurrent first callers. The handle is never
    // closed, so the function pointers stay valid until the process ends.
    static const Plugin plugin = [] {
        void* handle = Open(SPYR_PLUGIN_PATH);
        if (handle == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", SPYR_PLUGIN_PATH, LoadFailure());
            std::abort();
        }
        Plugin p{};
        p.name = Symbol<PluginNameHQ2Fn>(handle, "PluginNameHQ2");
        p.rgst = Symbol<PluginRgstHQ2Fn>(handle, "PluginRgstHQ2");
        p.exec = Symbol<PluginExecHQ2Fn>(handle, "PluginExecHQ2");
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
    // A written byte that happens to equal the fill goes unnoticed; a second run with another fill
    // would show it.
    for (std::size_t i = 0; i < sizeof(SpyrPassRecord); ++i) {
        if (b[i] != fill_) return false;
    }
    return true;
}

bool Record::SameCoil(const Record& other) const {
    const SpyrPassRecord& a = **this;
    const SpyrPassRecord& b = *other;
    if (a.SurfaceKind != b.SurfaceKind || a.ProfileCount != b.ProfileCount || a.RowCount != b.RowCount) return false;
    // Checked before the counts index Grid; two records with equal but out-of-range counts
    // therefore compare as different.
    if (a.ProfileCount < 1 || a.ProfileCount > SPYR_GRID_MAX || a.RowCount < 1 || a.RowCount > SPYR_GRID_MAX) {
        return false;
    }
    for (int u = 0; u < a.ProfileCount; ++u) {
        // Compares bits, not values: 0.0 and -0.0 differ, while identical NaNs match.
        if (std::memcmp(a.Grid[u], b.Grid[u], sizeof(SpyrDbl3D) * static_cast<std::size_t>(a.RowCount)) != 0) {
            return false;
        }
    }
    return true;
}

HostPath::HostPath(const std::string& ascii) {
    for (const char c : ascii) {
        // The cast matters where char is signed: byte 0xC3 would otherwise be negative and pass
        // the test.
        if (static_cast<unsigned char>(c) >= 0x80) throw std::invalid_argument("test paths are ASCII: " + ascii);
        units_.push_back(static_cast<SpyrChar16>(c));
    }
    units_.push_back(0);
    // Taken after the last push_back, since growth may move the buffer.
    pointer_ = units_.data();
}

void Exec(const std::string& path, Record& record) {
    const HostPath host(path);
    LoadPlugin().exec(host.ref(), record.get());
}

void ExecNullPath(Record& record) {
    // The argument itself is valid; only the string pointer it leads to is null.
    const SpyrChar16* path = nullptr;
    LoadPlugin().exec(&path, record.get());
}

}  // namespace spyr_test
