#include "capi/spyr_mesh.h"
