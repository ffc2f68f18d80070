// The engine reaching into its sibling.
#include "approx/approximate.h"
