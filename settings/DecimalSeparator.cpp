/*
 * Fills one constant from the platform while static initialisers run, so later calls only return a
 * view into it.
 */
#include "settings/DecimalSeparator.h"

#include "platform/Platform.h"

namespace spyr {
namespace {

struct Separator {
    char bytes[8];
    size_t size;
};

Separator ReadFromEnvironment() {
    Separator sep = {{'.'}, 1};
    const size_t size = platform::LocaleDecimalSeparator(sep.bytes, sizeof sep.bytes);
    // Zero means no separator was had: size stays 1, for the ".".
    if (size > 0) sep.size = size;
    return sep;
}

const Separator kSeparator = ReadFromEnvironment();

}  // namespace

TextView LocaleDecimalSeparator() { return TextView(kSeparator.bytes, kSeparator.size); }

}  // namespace spyr
