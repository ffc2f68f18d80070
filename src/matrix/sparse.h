// The engine's matrix object `SPARSE` (module `sparse`): five storage kinds behind the same
// three element slots, row iteration over stored elements, copies, products, the in-place
// symmetric sweep inversion, the null-space projector and the MATLAB-style debug dumps.
//
// Storage kinds (the code is also printed in fatal message 70):
//   S_FULL      1  every row holds cols doubles
//   S_SYMMETRIC 4  row i holds cols-i doubles for the columns i..cols-1 (packed upper triangle)
//   S_DIAGONAL  5  only row 0 is allocated, holding cols doubles
//   S_GENERAL   8  each row a sorted array of {column, value}, no duplicates
//   S_SYMSPARSE 12 as S_GENERAL, only elements with i <= j stored
// Any other code gets the slots of S_SYMSPARSE. Values below `eps` are never stored in the
// sparse kinds. Every stored value is to be multiplied by the matrix's `scale`; the element
// slots read and write the stored values as they are.
//
// Sizes of whole matrices (element counts, fill, offsets) are computed in 64 bits; a single
// row index or column index fits in 32 bits. Allocation failures end the run (fatal 18);
// unsupported kinds end it with fatal 70.
#pragma once

#include <cstdint>
#include <string>

namespace quavi {

enum SparseKind : int32_t {
  S_UNDEFINED = 0,
  S_FULL = 1,
  S_SYMMETRIC = 4,
  S_DIAGONAL = 5,
  S_GENERAL = 8,
  S_SYMSPARSE = 12,
};

struct SparseEntry {
  int32_t column;
  double value;
};

// One row: count stored elements in an array of capacity elements (doubles for kinds 1, 4
// and 5, SparseEntry for the sparse kinds).
struct SparseRow {
  int32_t count = 0;
  int32_t capacity = 0;
  void* elements = nullptr;
};

struct SPARSE;
using SparseGet = double (*)(const SPARSE& m, int32_t i, int32_t j);
using SparseSet = void (*)(SPARSE& m, int32_t i, int32_t j, double v);
using SparsePtr = double* (*)(const SPARSE& m, int32_t i, int32_t j);

struct SPARSE {
  std::string name;  // e.g. "a.mat"; only the dump file names use it
  int32_t kind = S_UNDEFINED;
  int32_t rows = 0;
  int32_t cols = 0;
  double scale = 1.0;
  SparseRow* row_table = nullptr;  // rows headers; only row 0 is used by S_DIAGONAL
  SparseGet s_get = nullptr;
  SparseSet s_set = nullptr;
  SparsePtr s_ptr = nullptr;
  double fill = 0.0;  // last result of s_fill

  SPARSE() = default;
  explicit SPARSE(const char* matrix_name) : name(matrix_name) {}
  SPARSE(const SPARSE&) = delete;
  SPARSE& operator=(const SPARSE&) = delete;
  ~SPARSE();
};

// Iterator over the stored elements of one row.
struct SparseIterator {
  const SPARSE* matrix = nullptr;
  int32_t row = 0;
  int32_t position = 0;
  const double* value = nullptr;  // the current element's stored value
};

// Construction and storage.
void s_define(SPARSE& m, int32_t kind, int32_t rows, int32_t cols, double scale);
void s_clear(SPARSE& m);
void s_free(SPARSE& m);
double s_fill(SPARSE& m);
// Number of stored elements (the sum of the row counts), 64 bits.
int64_t s_stored(const SPARSE& m);

// First stored column >= startcol of the row, or -1; then s_next until -1.
int32_t s_first(const SPARSE& m, int32_t row, SparseIterator& it, int32_t startcol);
int32_t s_next(SparseIterator& it);

// Copies and elementwise operations.
void s_copy(const SPARSE& a, SPARSE& b);
void s_copy_rows(const SPARSE& a, SPARSE& b);
void s_transpose(const SPARSE& a, SPARSE& b);
void s_add(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind);
void s_sub(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind);
void s_sub_into(SPARSE& a, const SPARSE& b);
// n(i,j) +/-= (row i of b)·(row j of b) over n's pattern; b general sparse, rows = unknowns.
void s_add_bbt(SPARSE& n, const SPARSE& b, bool sign);
// Dot product of two sorted sparse rows; false (and out = 0) when no column is common.
bool s_row_dot(const SparseRow& r1, const SparseRow& r2, double& out);

// Products; the result is redefined with the given kind and the product of the scales.
void s_a_mal_b(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind);
void s_a_mal_bt(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind);
void s_at_mal_b(const SPARSE& a, const SPARSE& b, SPARSE& c, int32_t kind);
// N = h·p·h' (h.rows × h.rows) and, when l and n are given, n = h·p·l (h.rows × 1, kind 1).
// p may be null (identity). Result kinds 1, 4 and 12 with a general sparse h take the sparse
// path, whose time follows the nonzero work; kind 5 gives the diagonal only.
void s_h_p_ht(const SPARSE& h, const SPARSE* p, const SPARSE* l, SPARSE& N, SPARSE* n,
              int32_t kind, bool progress);
void s_ht_p_h(const SPARSE& a, const SPARSE* p, SPARSE& N, int32_t kind);

// In-place inversion; the scale becomes 1/scale. False after warnings 123 and 124 (kinds 4
// and 5); kind 12 ends the run with fatal 123 on a zero pivot. Kinds 1 and 8 are unchanged.
bool s_inv(SPARSE& m);
// s := projector onto the null space of the design a (u × n, one row per unknown); s must be
// defined by the caller as S_SYMSPARSE u × u. Returns the trace (the rank defect).
double s_nullspace(const SPARSE& a, SPARSE& s);

// Debug dumps (MATLAB-style text, file <base>.m where <base> is the name up to its first '.').
void s_dump(const SPARSE& m, bool transposed);
void s_dump_as(SPARSE& m, const char* other_name);
void s_dump_xerg(const char* prefix, const SPARSE& x, const SPARSE& s, const SPARSE& k);

// Row access for the module's kernels.
inline double* dense_row(const SPARSE& m, int32_t i) {
  return static_cast<double*>(m.row_table[i].elements);
}
inline SparseEntry* sparse_entries(const SPARSE& m, int32_t i) {
  return static_cast<SparseEntry*>(m.row_table[i].elements);
}
inline bool is_sparse_kind(int32_t kind) {
  return kind != S_FULL && kind != S_SYMMETRIC && kind != S_DIAGONAL;
}
// Replaces row i of a sparse-kind matrix by `count` entries sorted by column (no threshold).
void s_assign_row(SPARSE& m, int32_t i, const SparseEntry* entries, int32_t count);
// Appends (j, v) to row i of a sparse-kind matrix; j must exceed every stored column.
void s_append(SPARSE& m, int32_t i, int32_t j, double v);

// Fatal 70 "Matrix-Operation %s (%d) nicht definiert in '%s'[%d]".
[[noreturn]] void matrix_operation_undefined(const char* operation, int code, const char* source,
                                             int line);

inline constexpr const char* kSparseSource = "..\\MAT\\sparse";

}  // namespace quavi
