// The plug-in as a host drives it: loaded with the dynamic loader, entry
// points looked up by name, a full record owned here.
#ifndef SPYR_HOST_PLUGINHOST_H
#define SPYR_HOST_PLUGINHOST_H

#include <cstdint>
#include <memory>
#include <string>

#include "capi/PluginCall.h"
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

    using Outcome = spyr_capi::CallOutcome;
    // Generates into `record` from the settings file at the UTF-8 path (empty:
    // none). Unreadable when the plug-in left the record unwritten;
    // BrokenRecord, with `breach` saying how, when it broke the contract.
    Outcome Generate(const std::string& settingsPath, SpyrPassRecord& record, std::string& breach) const;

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
