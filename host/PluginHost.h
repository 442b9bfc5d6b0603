// The plug-in as a host drives it: loaded with the dynamic loader, entry
// points looked up by name, a full record owned here.
#ifndef SPYR_HOST_PLUGINHOST_H
#define SPYR_HOST_PLUGINHOST_H

#include <cstdint>
#include <memory>
#include <string>

#include "spyr.h"

namespace spyr_host {

struct Registration {
    std::string makerCode, productSuffix, idCode, pluginId;
    std::int32_t zero = 0;
    double date = 0;
    std::uint32_t result = 0;
};

class PluginHost {
public:
    ~PluginHost();
    // Loads the library and its three entry points; false with a message.
    bool Load(const std::string& path, std::string& error);

    std::string Name() const;
    Registration Register() const;

    // The generation entry point, once loaded.
    PluginExecHQ2Fn Exec() const { return exec_; }

private:
    void* handle_ = nullptr;
    PluginNameHQ2Fn name_ = nullptr;
    PluginRgstHQ2Fn rgst_ = nullptr;
    PluginExecHQ2Fn exec_ = nullptr;
};

// The libSpyr next to the running program, else the installed one.
std::string DefaultPluginPath(const char* argv0);

// A string the plug-in handed out, in UTF-8 for printing; "<not UTF-16>" when
// it holds an unpaired surrogate.
std::string HandedOutText(const SpyrChar16* s);

}  // namespace spyr_host

#endif
