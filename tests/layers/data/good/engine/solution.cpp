// The engine may use every layer below it and its own headers.
#include "model/equation.h"
#include "engine/solution.h"
