/*
 * Holds the global record and fills any given record from the key table's defaults, key by key.
 */
#include "settings/ShapeSettings.h"

#include "settings/SetupKeys.h"

namespace spyr {

ShapeSettingsRecord ShapeSettings{};

void SetDefaultSettings(ShapeSettingsRecord& s) {
    for (int k = 0; k < kSetupKeyCount; ++k) {
        StoreKeyValue(static_cast<SetupKey>(k), kSetupKeys[k].defaultValue, s);
    }
}

}  // namespace spyr
