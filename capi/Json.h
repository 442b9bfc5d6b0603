// The answers' JSON, written in place: strings refused unless they are
// UTF-8, numbers in the fewest digits that read back, with "." whatever the
// process's locale, a number that is not finite as null.
//
// Written by hand rather than with a JSON library: the one Debian ships
// (nlohmann-json3-dev 3.11) allocates in its destructor, so running out of
// memory while an answer is being built would end the host's process
// instead of coming back as an error. Here a failed allocation only ever
// throws std::bad_alloc out of an append, and nothing allocates on the way
// back. The tests and fuzzers read every answer with nlohmann's reader.
#ifndef SPYR_CAPI_JSON_H
#define SPYR_CAPI_JSON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace spyr_capi {

class Json {
public:
    Json& Object();
    Json& Array();
    Json& End();  // of the innermost object or array
    // The next value's name, in an object.
    Json& Key(std::string_view name);
    // Throws std::invalid_argument for text that is not UTF-8.
    Json& String(std::string_view text);
    Json& Number(double value);
    Json& Integer(std::int64_t value);
    Json& Bool(bool value);

    const std::string& text() const { return out_; }

private:
    void BeforeValue();

    std::string out_;
    std::string open_;    // per open object or array, whether it has a member
    bool named_ = false;  // a Key was written, its value not yet
};

}  // namespace spyr_capi

#endif
