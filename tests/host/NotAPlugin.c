/* A library with only one of the three entry points, for spyr's error path. */
#include <stdint.h>

__attribute__((visibility("default"))) const uint16_t* PluginNameHQ2(void) {
    static const uint16_t name[] = {'N', 'o', 0};
    return name;
}
