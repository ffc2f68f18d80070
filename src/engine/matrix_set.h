// The adjustment's named matrices, held by the run (engine/run.h). The assembly stores the
// rows the observation equations fill into `a` (stored transposed: one row per unknown, one
// column per observation) and those of the condition functions into `a2`.
#pragma once

#include "matrix/sparse.h"

namespace quavi {

struct MatrixSet {
  SPARSE a{"a.mat"};              // design matrix, u x n
  SPARSE kl{"kl.mat"};            // misclosures l
  SPARSE a2{"a2.mat"};            // condition matrix
  SPARSE w2{"w2.mat"};            // condition misclosures
  SPARSE v{"v.mat"};              // residuals
  SPARSE xdach{"xdach.mat"};      // solution increments
  SPARSE qll{"qll.mat"};          // observation cofactors
  SPARSE p{"p.mat"};              // weights
  SPARSE vtp{"vtp.mat"};          // v' P
  SPARSE qlldach{"qlldach.mat"};  // cofactors of the adjusted observations
  SPARSE qxx{"qxx.mat"};          // cofactors of the unknowns
  SPARSE B{"B.mat"};              // free-network datum matrix
  SPARSE qff{"qff.mat"};          // cofactors of the functions
};

}  // namespace quavi
