// The report reaching into the reader.
#include "input/records_common.h"
