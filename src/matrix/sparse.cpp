// The `SPARSE` object: definition of the five kinds, their element slots, row iteration and
// the fill figure.
#include "matrix/sparse.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>

#include "base/eps.h"
#include "base/messages.h"
#include "base/util.h"

namespace quavi {

namespace {

// --- element slots -------------------------------------------------------------------------

double full_get(const SPARSE& m, int32_t i, int32_t j) { return dense_row(m, i)[j]; }
// Dense rows keep every column, so entry (i,j) is simply element j of row i.
void full_set(SPARSE& m, int32_t i, int32_t j, double v) { dense_row(m, i)[j] = v; }
double* full_ptr(const SPARSE& m, int32_t i, int32_t j) { return dense_row(m, i) + j; }

// The packed upper triangle: row i stores columns i to cols−1, so (i,j) with i <= j sits at offset
// j−i. Example: (3,1) swaps to (1,3) and reads offset 2 of row 1.
double symmetric_get(const SPARSE& m, int32_t i, int32_t j) {
  if (i > j) std::swap(i, j);
  return dense_row(m, i)[j - i];
}
void symmetric_set(SPARSE& m, int32_t i, int32_t j, double v) {
  if (i > j) std::swap(i, j);
  dense_row(m, i)[j - i] = v;
}
double* symmetric_ptr(const SPARSE& m, int32_t i, int32_t j) {
  if (i > j) std::swap(i, j);
  return dense_row(m, i) + (j - i);
}

// All diagonal values live in row 0, one per column; any off-diagonal read gives 0 without
// touching memory.
double diagonal_get(const SPARSE& m, int32_t i, int32_t j) { return i == j ? dense_row(m, 0)[j] : 0.0; }
// Whatever i is, the write goes to the diagonal element j.
void diagonal_set(SPARSE& m, int32_t, int32_t j, double v) { dense_row(m, 0)[j] = v; }
// Like diagonal_set, this ignores i and points at diagonal element j.
double* diagonal_ptr(const SPARSE& m, int32_t, int32_t j) { return dense_row(m, 0) + j; }

// Position of column j in row i, or -1.
int32_t find_column(const SPARSE& m, int32_t i, int32_t j) {
  const SparseRow& row = m.row_table[i];
  const SparseEntry* e = static_cast<const SparseEntry*>(row.elements);
  int32_t low = 0, high = row.count - 1;
  while (low <= high) {
    int32_t mid = (low + high) / 2;
    if (e[mid].column < j)
      low = mid + 1;
    else if (e[mid].column > j)
      high = mid - 1;
    else
      return mid;
  }
  return -1;
}

double general_get(const SPARSE& m, int32_t i, int32_t j) {
  int32_t k = find_column(m, i, j);
  return k < 0 ? 0.0 : sparse_entries(m, i)[k].value;
}
// Gives nullptr for an absent entry and never creates one, so a caller cannot write a new element
// through it.
double* general_ptr(const SPARSE& m, int32_t i, int32_t j) {
  int32_t k = find_column(m, i, j);
  return k < 0 ? nullptr : &sparse_entries(m, i)[k].value;
}

// Room for one more entry. Rows grow geometrically so that filling a row entry by entry
// costs amortised constant time.
void reserve_one(SparseRow& row) {
  if (row.count < row.capacity) return;
  // Capacity goes 0 → 4 → 8 → 16 …, capped at INT32_MAX so the int32_t count cannot overflow.
  int64_t wanted = std::min<int64_t>(std::max<int64_t>(4, 2 * static_cast<int64_t>(row.capacity)), INT32_MAX);
  row.elements = resize_block(row.elements, static_cast<std::size_t>(wanted) * sizeof(SparseEntry));
  row.capacity = static_cast<int32_t>(wanted);
}

// The sparse element write: a value below eps removes the entry (never creates one); else
// overwrite, or insert at the sorted position.
void general_set(SPARSE& m, int32_t i, int32_t j, double v) {
  SparseRow& row = m.row_table[i];
  SparseEntry* e = static_cast<SparseEntry*>(row.elements);
  int32_t low = 0, high = row.count - 1, mid = 0;
  bool found = false;
  while (low <= high) {
    mid = (low + high) / 2;
    if (e[mid].column < j) {
      low = mid + 1;
    } else if (e[mid].column > j) {
      high = mid - 1;
    } else {
      found = true;
      break;
    }
  }
  // The test is strict: a value whose magnitude equals eps() exactly is still stored.
  if (std::fabs(v) < eps()) {
    if (found) {
      std::memmove(e + mid, e + mid + 1, static_cast<std::size_t>(row.count - mid - 1) * sizeof(SparseEntry));
      --row.count;
    }
    return;
  }
  if (found) {
    e[mid].value = v;
    return;
  }
  // After a failed search, mid is the last slot probed. Example: columns {2,5,9} and j=6 probe 5,
  // then 9, and end with mid=2; since 9 > 6, the new entry goes at position 2, before 9.
  int32_t position = row.count == 0 ? 0 : (e[mid].column < j ? mid + 1 : mid);
  reserve_one(row);
  // reserve_one may move the block, so the pointer is taken again before shifting.
  e = static_cast<SparseEntry*>(row.elements);
  std::memmove(e + position + 1, e + position, static_cast<std::size_t>(row.count - position) * sizeof(SparseEntry));
  e[position] = SparseEntry{j, v};
  ++row.count;
}

double symsparse_get(const SPARSE& m, int32_t i, int32_t j) {
  if (i > j) std::swap(i, j);
  return general_get(m, i, j);
}
// Only the upper triangle is stored: (i,j) and (j,i) are normalised to i <= j, so both refer to
// the same entry.
void symsparse_set(SPARSE& m, int32_t i, int32_t j, double v) {
  if (i > j) std::swap(i, j);
  general_set(m, i, j, v);
}

// The default branch serves S_SYMSPARSE and every other kind. Its s_ptr is general_ptr without the
// swap, so that pointer finds only entries with i <= j.
void install_slots(SPARSE& m) {
  switch (m.kind) {
    case S_FULL:
      m.s_get = full_get, m.s_set = full_set, m.s_ptr = full_ptr;
      break;
    case S_SYMMETRIC:
      m.s_get = symmetric_get, m.s_set = symmetric_set, m.s_ptr = symmetric_ptr;
      break;
    case S_DIAGONAL:
      m.s_get = diagonal_get, m.s_set = diagonal_set, m.s_ptr = diagonal_ptr;
      break;
    case S_GENERAL:
      m.s_get = general_get, m.s_set = general_set, m.s_ptr = general_ptr;
      break;
    default:
      m.s_get = symsparse_get, m.s_set = symsparse_set, m.s_ptr = general_ptr;
      break;
  }
}

// For dense rows, count equals capacity equals length, so s_stored and s_next treat every slot as
// present.
void allocate_dense_row(SparseRow& row, int32_t length) {
  row.elements = length > 0 ? alloc_zeroed(static_cast<std::size_t>(length), sizeof(double)) : nullptr;
  row.count = row.capacity = length;
}

}  // namespace

SPARSE::~SPARSE() { s_free(*this); }

void matrix_operation_undefined(const char* operation, int code, const char* source, int line) {
  fatal(70, operation, code, source, line);
}

// Old element blocks are released before the row table that holds them. The fresh table is zeroed,
// so sparse rows start with count 0 and no elements. A symmetric n × n matrix gets rows of n, n−1,
// …, 1 values; for 3 × 3 that is 3+2+1 = 6.
void s_define(SPARSE& m, int32_t kind, int32_t rows, int32_t cols, double scale) {
  if (m.kind != S_UNDEFINED) s_clear(m);
  release_block(m.row_table);
  m.row_table = rows > 0 ? static_cast<SparseRow*>(alloc_zeroed(static_cast<std::size_t>(rows), sizeof(SparseRow)))
                         : nullptr;
  m.kind = kind;
  m.rows = rows;
  m.cols = cols;
  m.scale = scale;
  install_slots(m);
  if (kind == S_FULL) {
    for (int32_t i = 0; i < rows; ++i) allocate_dense_row(m.row_table[i], cols);
  } else if (kind == S_SYMMETRIC) {
    for (int32_t i = 0; i < rows; ++i) allocate_dense_row(m.row_table[i], std::max(cols - i, 0));
  } else if (kind == S_DIAGONAL && rows > 0) {
    allocate_dense_row(m.row_table[0], cols);
  }
}

void s_clear(SPARSE& m) {
  if (!m.row_table) return;
  // A diagonal matrix owns elements only in row 0.
  int32_t last = m.kind == S_DIAGONAL ? std::min(m.rows, 1) : m.rows;
  for (int32_t i = last - 1; i >= 0; --i) {
    release_block(m.row_table[i].elements);
    m.row_table[i] = SparseRow{};
  }
}

void s_free(SPARSE& m) {
  s_clear(m);
  release_block(m.row_table);
  m.row_table = nullptr;
  m.name.clear();
  m.kind = S_UNDEFINED;
  m.rows = m.cols = 0;
  m.scale = 1.0;
}

int64_t s_stored(const SPARSE& m) {
  int64_t total = 0;
  int32_t rows = m.kind == S_DIAGONAL ? std::min(m.rows, 1) : m.rows;
  for (int32_t i = 0; i < rows; ++i) total += m.row_table[i].count;
  return total;
}

// For S_GENERAL the share is taken of rows·cols. For the other sparse kinds it is taken of one
// triangle with its diagonal: 4 rows give 10 slots, so 5 stored entries are 50 %. Dense kinds
// always report 100.
double s_fill(SPARSE& m) {
  int64_t rows = m.rows, cols = m.cols;
  if (m.kind == S_GENERAL) {
    m.fill = rows * cols > 0 ? 100.0 * static_cast<double>(s_stored(m)) / static_cast<double>(rows * cols) : 0.0;
  } else if (is_sparse_kind(m.kind)) {
    int64_t triangle = rows * (rows + 1) / 2;
    m.fill = triangle > 0 ? 100.0 * static_cast<double>(s_stored(m)) / static_cast<double>(triangle) : 0.0;
  } else {
    m.fill = 100.0;
  }
  return m.fill;
}

// The block grows when capacity is short but never shrinks; the entries replace the row without
// sorting or eps filtering.
void s_assign_row(SPARSE& m, int32_t i, const SparseEntry* entries, int32_t count) {
  SparseRow& row = m.row_table[i];
  if (row.capacity < count) {
    row.elements = resize_block(row.elements, static_cast<std::size_t>(count) * sizeof(SparseEntry));
    row.capacity = count;
  }
  if (count > 0) std::memcpy(row.elements, entries, static_cast<std::size_t>(count) * sizeof(SparseEntry));
  row.count = count;
}

void s_append(SPARSE& m, int32_t i, int32_t j, double v) {
  SparseRow& row = m.row_table[i];
  reserve_one(row);
  static_cast<SparseEntry*>(row.elements)[row.count++] = SparseEntry{j, v};
}

// --- row iteration -------------------------------------------------------------------------

int32_t s_first(const SPARSE& m, int32_t row, SparseIterator& it, int32_t startcol) {
  it.matrix = &m;
  it.row = row;
  switch (m.kind) {
    case S_FULL:
      if (startcol >= m.cols) return -1;
      it.position = startcol;
      it.value = dense_row(m, row) + startcol;
      return startcol;
    case S_SYMMETRIC:
      if (startcol >= m.cols) return -1;
      it.position = startcol - row;
      it.value = dense_row(m, row) + it.position;
      return startcol;
    case S_DIAGONAL:
      if (row < startcol) return -1;
      it.position = row;
      it.value = dense_row(m, 0) + row;
      return row;
    case S_GENERAL:
    case S_SYMSPARSE: {
      const SparseRow& r = m.row_table[row];
      // A row that was never written has no block and therefore no entries.
      if (!r.elements) return -1;
      const SparseEntry* e = static_cast<const SparseEntry*>(r.elements);
      int32_t k = 0;
      while (k < r.count && e[k].column < startcol) ++k;
      if (k >= r.count) return -1;
      it.position = k;
      it.value = &e[k].value;
      return e[k].column;
    }
    default:
      matrix_operation_undefined("s_first", m.kind, kSparseSource, __LINE__);
  }
}

// A diagonal row holds a single element, so s_next always reports its end.
int32_t s_next(SparseIterator& it) {
  const SPARSE& m = *it.matrix;
  if (m.kind == S_DIAGONAL) return -1;
  if (m.kind != S_FULL && m.kind != S_SYMMETRIC && m.kind != S_GENERAL && m.kind != S_SYMSPARSE)
    matrix_operation_undefined("s_next", m.kind, kSparseSource, __LINE__);
  const SparseRow& r = m.row_table[it.row];
  ++it.position;
  // On the end, position is stepped back so that repeated calls keep returning −1 instead of
  // walking past the row.
  if (it.position >= r.count) {
    --it.position;
    return -1;
  }
  if (m.kind == S_FULL || m.kind == S_SYMMETRIC) {
    it.value = static_cast<const double*>(r.elements) + it.position;
    // Symmetric rows start at the diagonal, so the column is position + row.
    return m.kind == S_FULL ? it.position : it.position + it.row;
  }
  const SparseEntry* e = static_cast<const SparseEntry*>(r.elements) + it.position;
  it.value = &e->value;
  return e->column;
}

}  // namespace quavi
