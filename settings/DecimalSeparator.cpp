#include "settings/DecimalSeparator.h"

#include <langinfo.h>
#include <locale.h>
#include <clocale>
#include <cstring>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace spyr {
namespace {

struct Separator {
    char bytes[8];
    std::size_t size;
};

Separator ReadFromEnvironment() {
    Separator sep = {{'.'}, 1};
    // "" asks for the locale the environment names, as setlocale would, but
    // into a private object.
    const locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return sep;
    const char* radix = ::nl_langinfo_l(RADIXCHAR, loc);
    const std::size_t len = radix != nullptr ? std::strlen(radix) : 0;
    if (len > 0 && len < sizeof sep.bytes) {
        std::memcpy(sep.bytes, radix, len);
        sep.size = len;
    }
    ::freelocale(loc);
    return sep;
}

const Separator kSeparator = ReadFromEnvironment();

}  // namespace

std::string_view LocaleDecimalSeparator() { return std::string_view(kSeparator.bytes, kSeparator.size); }

}  // namespace spyr
