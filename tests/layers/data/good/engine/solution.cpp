// The engine may use every layer below it and its own headers.
#include "engine/solution.h"
#include "model/equation.h"
