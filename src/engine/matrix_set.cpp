// The adjustment's named matrices of the current run.
#include "engine/matrix_set.h"

#include <memory>

namespace quavi {

namespace {
std::unique_ptr<MatrixSet> current;
}

MatrixSet& matrix_set() {
  if (!current) current = std::make_unique<MatrixSet>();
  return *current;
}

void create_matrix_set() { current = std::make_unique<MatrixSet>(); }
void release_matrix_set() { current.reset(); }

}  // namespace quavi
