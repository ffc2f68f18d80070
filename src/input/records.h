// The record readers: one reader per record word ("P", "H", "K", "S", "M", "s", "g", "p", "a",
// "c", "z", "e", "y", "T", "TA", "TH", "C", "I", "L", "B", "q") and the typed observation lines
// whose first word is an observation type code. Each reader resolves names, assigns unknown
// indices in input order and inserts the record into its network table; every input error ends
// the run with its numbered message.
#pragma once

#include <string>
#include <vector>

#include "matrix/sparse.h"

namespace quavi {

// Sections of the input file, numbered as the program numbers them.
enum Section : int {
  section_Ausgleichung = 0, section_Funktionen, section_Unbekannte, section_Beobachtungen,
  section_Bedingungsgleichungen, section_Modell, section_Plot, section_Datumspunkte, section_Kommentar,
  section_End, section_del, section_VRML, section_Residuen, section_Korrelation, section_Command,
  section_notdeletable, section_noprint,
};

// Carried from record to record in input order; never reset by sections.
struct ReadingContext {
  int setup = -1;            // current set-up ('S'), STDPKTE id
  int photo = -1;            // current photo ('I')
  int system = -1;           // current local system ('y'), point name id; -1 global
  int measurement_line = -1; // current measurement line ('L')
  int section = section_Datumspunkte;  // the current section
  bool deletable = true;     // off inside ".notdeletable"
  bool noprint = false;      // on inside ".noprint"
};

struct Loading;

// True when `word` is one of the record words.
bool is_record_word(const std::string& word);
// Reads one record: `word` is its record word, `rest` the text after it up to a ';'.
void read_record(Loading& load, const std::string& word, const std::string& rest);
// Tries `line` as a typed observation line; returns false, reading nothing, when its first
// word is no observation type code or the line holds no second field.
bool read_typed_observation(Loading& load, const std::string& line);
// After the last line: the tuples of the outlier groups, in observation order.
void build_outlier_tuples(Loading& load);

// The observation covariance given by 'q' records (given-covariance mode), "qq.mat", square of
// the first-pass observation count. The loader creates it before the first line; 'q' records
// fill its rows in the units the observations are entered in, and after the last line the
// loader converts them to the units the observations are held in (gon, m, rad), so that they
// pair with the observations' own a priori standard deviations.
//
// The k-th 'q' record is row k, from the diagonal to the right. With "Kovarianzmatrix =
// Original" the rows are the covariance matrix of the observations (a priori variance of unit
// weight 1); with "VarianzenAusBeobachtungsgruppe" they give only the correlations
// q_ij / sqrt(q_ii q_jj), and the standard deviations are the observations' own. An observation
// without a row of its own (no record, or one without values) keeps its own a priori variance
// and is uncorrelated except where an earlier row gives a covariance with it; for the
// correlation such an observation's q_jj is its own variance. The assembly builds Qll from
// these rules (apply_given_covariance).
//
// Row and column k belong to the k-th active observation in input order: functions and deleted
// observations have none, so moving an observation into ".del" or adding a function leaves the
// 'q' rows of the others as they are. `records` names the MWERT record of each row; the
// assembly finds an observation's row through it and nothing else.
struct ObservationCovariance {
  // One 'q' record: its input line and the last column it reaches (its row - 1 when it holds
  // no value), checked against the active observations once all are read.
  struct RowExtent {
    int line = 0;
    long last_column = -1;
  };
  bool given = false;          // some line begins with "q"
  int observation_count = 0;   // from the first pass
  int rows_read = 0;           // 'q' records read so far
  std::vector<int> records;    // row k: walk position (= observation number) of the k-th active observation
  // Row k: the held unit per entered unit of its observation (gon per degree, rad per gon ...);
  // the cofactor q_ij is converted by the product of the two.
  std::vector<double> unit_factors;
  std::vector<RowExtent> row_extents;  // per 'q' record, in input order
  SPARSE qq{"qq.mat"};

  // Whether observation row k has a 'q' record with at least its diagonal.
  bool has_own_row(int k) const {
    return k >= 0 && k < static_cast<int>(row_extents.size()) && row_extents[static_cast<std::size_t>(k)].last_column >= k;
  }
};

}  // namespace quavi
