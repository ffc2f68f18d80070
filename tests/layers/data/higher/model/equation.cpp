// The model reaching up into the engine.
#include "engine/matrix_set.h"
