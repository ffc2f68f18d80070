// The model may use the matrix layer below it.
#include "matrix/dense.h"
