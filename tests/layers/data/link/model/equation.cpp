// The model reaching the engine only through its link.
#include "model/equation.h"
