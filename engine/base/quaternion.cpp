#include "engine/base/quaternion.h"

// The products and rotations are inline in the header: they run per vertex.
