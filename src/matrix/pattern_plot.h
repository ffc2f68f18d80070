// The debug pattern plots (-D) that the LDL solve of matrix/convert2sparse.h writes.
#pragma once

#include <cstdint>

namespace quavi {

// The debug pattern plot of a square pattern given by compressed columns: '.' none, 'X' an
// element, '#' the diagonal. `permuted` selects the title and the tens header of the permuted
// plot. Columns of `Ap`/`Ai` may hold one triangle only (the factor L): the plot mirrors
// nothing and shows what is stored.
//   Ap  in: size + 1 column starts; Ai in: Ap[size] row indices, each in 0 … size − 1.
// A file that cannot be opened for writing ends the run with fatal 28.
void write_pattern_plot(const char* file_name, int64_t size, const int64_t* Ap, const int64_t* Ai, bool permuted);

}  // namespace quavi
