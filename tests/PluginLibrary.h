// The built plug-in as a host sees it: loaded with the dynamic loader, the
// three entry points looked up by name, records allocated in full.
#ifndef SPYR_TESTS_PLUGINLIBRARY_H
#define SPYR_TESTS_PLUGINLIBRARY_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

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

// PluginExecHQ2 the way a host calls it: the path as UTF-16 behind a pointer.
void Exec(const std::string& utf8Path, Record& record);
void ExecNullPath(Record& record);

// UTF-16 of an ASCII/UTF-8 path (tests use ASCII paths).
std::u16string ToUtf16(const std::string& path);

}  // namespace spyr_test

#endif
