// The run's output definitions: one object, filled by the reader and walked by the output stages.
#include "store/directives.h"

namespace quavi {

namespace {

Directives directives_object;

}  // namespace

Directives& directives() { return directives_object; }
void reset_directives() { directives_object = Directives{}; }

}  // namespace quavi
