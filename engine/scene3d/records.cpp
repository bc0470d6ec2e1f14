#include "engine/scene3d/records.h"
