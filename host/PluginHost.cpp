/*
 * Loads the plug-in library, looks up its entry points and turns the UTF-16 strings it hands out
 * into UTF-8. Load must succeed before Name or Register, which call the stored pointers without a
 * check. The destructor closes the library, so no entry point may be used after the host is gone.
 */
#include "host/PluginHost.h"

#include "host/Paths.h"
#include "platform/HostFiles.h"
#include "settings/Utf.h"

namespace spyr_host {

PluginHost::~PluginHost() {
    if (handle_ != nullptr) spyr::host_files::CloseLibrary(handle_);
}

bool PluginHost::Load(const std::string& path, std::string& error) {
    namespace host_files = spyr::host_files;
    std::string why;
    handle_ = host_files::OpenLibrary(path, why);
    if (handle_ == nullptr) {
        error = "cannot load plug-in " + path + ": " + why;
        return false;
    }
    const char* missing = nullptr;
    name_ = reinterpret_cast<PluginNameHQ2Fn>(host_files::LibrarySymbol(handle_, "PluginNameHQ2"));
    rgst_ = reinterpret_cast<PluginRgstHQ2Fn>(host_files::LibrarySymbol(handle_, "PluginRgstHQ2"));
    exec_ = reinterpret_cast<PluginExecHQ2Fn>(host_files::LibrarySymbol(handle_, "PluginExecHQ2"));
    // Tested in reverse, so that the message names the first one missing in the order name,
    // registration, execution. The library stays open on this failure until the destructor closes
    // it.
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
    // Counts UTF-16 units up to the terminating zero, so a surrogate pair counts as two.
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
    // The plug-in fills in the four string pointers, and each text is then copied into r as UTF-8.
    r.result = rgst_(&maker, &product, &code, &plugin, &r.zero, &r.date);
    r.makerCode = HandedOutText(maker);
    r.productSuffix = HandedOutText(product);
    r.idCode = HandedOutText(code);
    r.pluginId = HandedOutText(plugin);
    return r;
}

std::string DefaultPluginPath(const char* argv0) {
    std::string self = spyr::host_files::ProgramFile();
    // argv0 may be a bare name, for which FolderOf gives ".", the current folder.
    if (self.empty() && argv0 != nullptr) self = argv0;
    const std::string dir = FolderOf(self);
    // Beside the program in a build tree; installed, where the install layout
    // puts it relative to the program, so a moved prefix keeps working.
    std::string beside = dir + "/" + SPYR_PLUGIN_FILE;
    if (spyr::host_files::Exists(beside)) return beside;
    return dir + "/" + SPYR_PLUGIN_DIR_FROM_BIN + "/" + SPYR_PLUGIN_FILE;
}

}  // namespace spyr_host
