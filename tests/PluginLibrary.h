// The built plug-in as a host sees it: loaded with the dynamic loader, the
// three entry points looked up by name, records allocated in full.
#ifndef SPYR_TESTS_PLUGINLIBRARY_H
#define SPYR_TESTS_PLUGINLIBRARY_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "spyr.h"

namespace spyr_test {

struct Plugin {
    PluginNameHQ2Fn name;
    PluginRgstHQ2Fn rgst;
    PluginExecHQ2Fn exec;
};

// Loads the library once per process (path from SPYR_PLUGIN_PATH).
const Plugin& LoadPlugin();

// argv[0] of the test program, for tests that rerun it in a child.
extern const char* g_programPath;

// A host-owned record, filled with a byte pattern before every use so that
// untouched bytes can be told from written ones.
class Record {
public:
    explicit Record(unsigned char fill = 0xA5) : rec_(new SpyrPassRecord) { Fill(fill); }
    void Fill(unsigned char fill) {
        fill_ = fill;
        std::memset(rec_.get(), fill, sizeof(SpyrPassRecord));
    }
    SpyrPassRecord& operator*() const { return *rec_; }
    SpyrPassRecord* operator->() const { return rec_.get(); }
    SpyrPassRecord* get() const { return rec_.get(); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(rec_.get()); }
    unsigned char fill() const { return fill_; }
    // True when not one byte differs from the fill pattern.
    bool Untouched() const;
    // True when the written parts (header fields and grid entries in range)
    // equal those of `other`.
    bool SameCoil(const Record& other) const;

private:
    std::unique_ptr<SpyrPassRecord> rec_;
    unsigned char fill_ = 0;
};

// A settings path as a host hands it over: NUL-terminated UTF-16 behind a
// pointer; `ref()` is the first argument of PluginExecHQ2. Test paths are
// ASCII, widened unit for unit (anything else throws).
class HostPath {
public:
    explicit HostPath(const std::string& ascii);
    const SpyrChar16* const* ref() const { return &pointer_; }

private:
    std::vector<SpyrChar16> units_;
    const SpyrChar16* pointer_ = nullptr;
};

// PluginExecHQ2 the way a host calls it.
void Exec(const std::string& path, Record& record);
void ExecNullPath(Record& record);

}  // namespace spyr_test

#endif
