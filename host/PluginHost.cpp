#include "host/PluginHost.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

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

std::string HandedOutText(const SpyrChar16* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    std::string out;
    if (!spyr::AppendUtf16AsUtf8(s, n, out)) return "<not UTF-16>";
    return out;
}

std::string PluginHost::Name() const { return HandedOutText(name_()); }

Registration PluginHost::Register() const {
    const SpyrChar16 *maker = nullptr, *product = nullptr, *code = nullptr, *plugin = nullptr;
    Registration r;
    r.result = rgst_(&maker, &product, &code, &plugin, &r.zero, &r.date);
    r.makerCode = HandedOutText(maker);
    r.productSuffix = HandedOutText(product);
    r.idCode = HandedOutText(code);
    r.pluginId = HandedOutText(plugin);
    return r;
}

std::string DefaultPluginPath(const char* argv0) {
    std::string self;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        self.assign(buf, static_cast<std::size_t>(n));
    else if (argv0 != nullptr)
        self = argv0;
    const std::size_t slash = self.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    // Beside the program in a build tree; installed, where the install layout
    // puts it relative to the program, so a moved prefix keeps working.
    std::string beside = dir + "/" + SPYR_PLUGIN_FILE;
    if (::access(beside.c_str(), F_OK) == 0) return beside;
    return dir + "/" + SPYR_PLUGIN_DIR_FROM_BIN + "/" + SPYR_PLUGIN_FILE;
}

}  // namespace spyr_host
