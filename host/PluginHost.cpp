#include "PluginHost.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "settings/Utf.h"

namespace spyr_host {

PluginHost::~PluginHost() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

bool PluginHost::Load(const std::string& path, std::string& error) {
    handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = ::dlerror();
        error = "cannot load plug-in " + path + ": " + (why != nullptr ? why : "unknown error");
        return false;
    }
    const char* missing = nullptr;
    name_ = reinterpret_cast<PluginNameHQ2Fn>(::dlsym(handle_, "PluginNameHQ2"));
    rgst_ = reinterpret_cast<PluginRgstHQ2Fn>(::dlsym(handle_, "PluginRgstHQ2"));
    exec_ = reinterpret_cast<PluginExecHQ2Fn>(::dlsym(handle_, "PluginExecHQ2"));
    if (exec_ == nullptr) missing = "PluginExecHQ2";
    if (rgst_ == nullptr) missing = "PluginRgstHQ2";
    if (name_ == nullptr) missing = "PluginNameHQ2";
    if (missing != nullptr) {
        error = "plug-in " + path + " has no entry point " + missing;
        return false;
    }
    return true;
}

std::string Utf16ToUtf8(const SpyrChar16* s) {
    std::u16string units;
    for (; *s != 0; ++s) units.push_back(static_cast<char16_t>(*s));
    std::string out;
    if (!spyr::AppendUtf16AsUtf8(units, out)) return "<not UTF-16>";
    return out;
}

std::string PluginHost::Name() const { return Utf16ToUtf8(name_()); }

Registration PluginHost::Register() const {
    const SpyrChar16 *v1 = nullptr, *v2 = nullptr, *code = nullptr, *v4 = nullptr;
    Registration r;
    r.result = rgst_(&v1, &v2, &code, &v4, &r.value5, &r.date);
    r.value1 = Utf16ToUtf8(v1);
    r.value2 = Utf16ToUtf8(v2);
    r.idCode = Utf16ToUtf8(code);
    r.value4 = Utf16ToUtf8(v4);
    return r;
}

bool PluginHost::Generate(const std::string& settingsPath, SpyrPassRecord& record) const {
    // No generation writes a negative count: if these survive, the plug-in
    // could not read the settings file.
    record.SurfaceKind = 0xFF;
    record.ProfileCount = -1;
    record.RowCount = -1;

    // The path as a host hands it over: UTF-16 behind a pointer. Paths are
    // taken as UTF-8 bytes; anything else is widened byte by byte.
    std::vector<SpyrChar16> units;
    const auto* p = reinterpret_cast<const unsigned char*>(settingsPath.c_str());
    while (*p != 0) {
        std::uint32_t cp = *p++;
        int more = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (more > 0) cp &= 0x3Fu >> more;
        for (; more > 0 && (*p & 0xC0) == 0x80; --more) cp = (cp << 6) | (*p++ & 0x3Fu);
        if (cp >= 0x10000) {
            units.push_back(static_cast<SpyrChar16>(0xD800 + ((cp - 0x10000) >> 10)));
            units.push_back(static_cast<SpyrChar16>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<SpyrChar16>(cp));
        }
    }
    units.push_back(0);
    const SpyrChar16* path = settingsPath.empty() ? nullptr : units.data();
    exec_(&path, &record);
    return record.ProfileCount > 0 && record.RowCount > 0;
}

std::string DefaultPluginPath(const char* argv0) {
    std::string self;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) self.assign(buf, static_cast<std::size_t>(n));
    else if (argv0 != nullptr) self = argv0;
    const std::size_t slash = self.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/" + SPYR_PLUGIN_FILE;
}

}  // namespace spyr_host
