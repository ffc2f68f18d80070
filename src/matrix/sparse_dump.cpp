// Debug dumps of `SPARSE` matrices as MATLAB-style text: "X<base>=[", one line per row (per
// column when transposed), each element "%16.12lg " of value·scale, "]". The off-diagonal
// elements of a diagonal matrix print as "0 ".
#include <cstdio>
#include <string>
#include <vector>

#include "base/output_file.h"
#include "matrix/sparse.h"

namespace quavi {

namespace {

std::string base_name(const std::string& name) { return name.substr(0, name.find('.')); }

// Row i of m as dense values (stored values, without the scale).
void load_row(const SPARSE& m, int32_t i, std::vector<double>& row) {
  row.assign(static_cast<std::size_t>(m.cols), 0.0);
  if (m.kind == S_GENERAL) {
    const SparseEntry* e = sparse_entries(m, i);
    for (int32_t q = 0; q < m.row_table[i].count; ++q) row[static_cast<std::size_t>(e[q].column)] = e[q].value;
    return;
  }
  for (int32_t j = 0; j < m.cols; ++j) row[static_cast<std::size_t>(j)] = m.s_get(m, i, j);
}

void write_lines(std::FILE* file, const SPARSE& m) {
  std::vector<double> row;
  for (int32_t i = 0; i < m.rows; ++i) {
    load_row(m, i, row);
    for (int32_t j = 0; j < m.cols; ++j) {
      if (m.kind == S_DIAGONAL && i != j)
        std::fputs("0 ", file);
      else
        std::fprintf(file, "%16.12lg ", row[static_cast<std::size_t>(j)] * m.scale);
    }
    std::fputs("\n", file);
  }
}

// One matrix under the variable X<base>.
void write_matrix(std::FILE* file, const std::string& base, const SPARSE& m, bool transposed) {
  std::fprintf(file, "X%s=[\n", base.c_str());
  if (transposed && m.kind != S_SYMMETRIC && m.kind != S_SYMSPARSE && m.kind != S_DIAGONAL) {
    SPARSE t("t.spr");
    s_transpose(m, t);
    write_lines(file, t);
  } else {
    write_lines(file, m);
  }
  std::fputs("]\n", file);
}

}  // namespace

void s_dump(const SPARSE& m, bool transposed) {
  std::string base = base_name(m.name);
  OutputFile file(base + ".m", OutputFile::Mode::replace, OutputFile::Naming::fixed);
  write_matrix(file.stream(), base, m, transposed);
  file.close();
}

void s_dump_as(SPARSE& m, const char* other_name) {
  std::string own = m.name;
  m.name = other_name;
  s_dump(m, false);
  m.name = own;
}

void s_dump_xerg(const char* prefix, const SPARSE& x, const SPARSE& s, const SPARSE& k) {
  OutputFile file("xerg.m", OutputFile::Mode::append, OutputFile::Naming::fixed);
  std::string p = prefix;
  write_matrix(file.stream(), p + "x", x, false);
  write_matrix(file.stream(), p + "s", s, false);
  write_matrix(file.stream(), p + "k", k, false);
  file.close();
}

}  // namespace quavi
