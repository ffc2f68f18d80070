// Pieces shared by the record readers: the field scanner that reads a record's text the way
// the formatted C scan does ("%s" words, "%lf" numbers), name checks and look-ups that end the
// run with the record's message, the unknown flags with the assignment of unknown indices in
// input order, and the fields every observation takes from the reading context.
#pragma once

#include <string>

#include "store/network_records.h"

namespace quavi {

struct Loading;

// Longest name of either name space; the name tables hold 32 characters.
inline constexpr int kMaxNameLength = 32;
// Longest point code text (the code tables hold 64 characters).
inline constexpr int kMaxCodeLength = 64;

// Reads the text of one record field by field. `word` skips white space and takes the next run
// of non-blank characters; `number` skips white space and converts the longest decimal prefix.
// A field that does not begin as a number, or converts to infinity or NaN (written "inf", "nan"
// or too large such as 1e999), counts as a field that does not convert, which stops the reading
// of the record's numbers just as a failed "%lf" would. A number ends at a blank, the line end
// or a ';' comment and is a plain decimal (sign, digits with one point, exponent). A field that
// begins as a number but is none ("750.0043.3", "0x2EE", "86.24o5") does not convert either, so
// that a record missing it ends with the record's own message (51 or 10); reading on past it
// (a word, the rest, the end) ends the run with message 10, so that an optional number such as
// a sigma is not dropped. A number whose digits go on after a comma ("179,5267") ends the run with
// message 161: read as far as the comma it would lose its fraction.
class FieldScanner {
 public:
  explicit FieldScanner(const std::string& text) : text_(text) {}
  bool word(std::string& out);
  bool number(double& out);
  // Reads up to `max` numbers into `values`; returns how many converted.
  int numbers(double* values, int max);
  // The text not yet read, leading white space removed.
  std::string rest() const;
  bool at_end() const;

 private:
  void skip_blanks();
  // Fatal 10 once a number was refused as no decimal number.
  void refuse_broken() const;
  const std::string& text_;
  std::size_t at_ = 0;
  bool broken_ = false;
};

// Ends the run with message 51 and the record's expected field count.
[[noreturn]] void fields_expected(int count);

// Warning 162 with the text `in` has not read, if any: a record whose fields are all read and
// that still has text left was probably written with a field too many or a mistyped number
// ("86.24o5" reads as 86.24), and that text would otherwise be dropped without a word.
void warn_unread_text(const FieldScanner& in);

// A name of the point or the parameter name space, refused when longer than 32 characters
// (two names that differ only after the 32nd character would otherwise print alike or merge).
int point_name_id(Loading& load, const std::string& name);
int parameter_name_id(Loading& load, const std::string& name);

// The id of an existing record of `table` named `name` (parameter name space); otherwise the
// run ends with message 9 "Parameter %s unbekannt" naming it. The record is in the buffer.
int existing_parameter(Loading& load, Table& table, const std::string& name);

// The unknown flags field: a digit string ("1" per unknown component, in component order) or
// a negative bit mask ("-5": first and third component).
struct UnknownFlags {
  std::string text;
  long as_integer = 0;  // the field read as an integer; 0 makes the record `fixed`
  explicit UnknownFlags(const std::string& field);
  bool marks(int component) const;
  bool fixed() const { return as_integer == 0; }
};

// Gives the components marked by the flags (or, with -f, every component of a point record
// in ".Datumspunkte") the next unknown indices, in component order; the others get -1.
// Grows the global count and `kind_counter` (pass nullptr for unknowns counted globally only).
// Returns the number of unknowns made.
int assign_unknowns(Loading& load, const UnknownFlags& flags, int n, int* unknown, int* kind_counter, bool point_record);

// Datum flag of a point record read with these flags, `made` unknowns assigned.
Flag datum_flag(Loading& load, const UnknownFlags& flags, int made);

// An observation record with the fields of the reading context and the settings filled:
// no names, active unless in ".Funktionen"/".del", the current system and input line.
ObservationRecord new_observation(Loading& load, int group);
// Counts the observation (group count and type use when active), sets its tuple to none and
// inserts it into MWERT under the next observation number. An active one takes the next
// covariance row; `held_per_entered` converts its 'q' cofactors from the unit it was entered in
// to the unit it is held in.
void store_observation(Loading& load, ObservationRecord& observation, int type, double held_per_entered);

// The scale factor parameter named by the current "Netzmassstab" setting, given kind 11;
// -1 when the setting names none.
int network_scale_parameter(Loading& load);

// Gives the PARAM record in the buffer the kind `kind` that `use` (a type code or a record,
// for the message) reads its values as, and writes it back. A parameter without a kind gets it,
// and angles the kind holds in radians are converted from gon then, once. A parameter that
// already holds another kind ends the run with 232: its values would be read in two units or
// meanings.
void claim_parameter_kind(Loading& load, int kind, const char* use);

// True for types whose values are angles entered in the "EinheitWinkel" unit, and for types
// whose values are lengths in the "EinheitStrecke" unit.
bool is_angle_type(int type);
bool is_distance_type(int type);


// The readers, one per record word; `rest` is the record's text after its word.
void read_point(Loading& load, const std::string& rest);          // P
void read_height(Loading& load, const std::string& rest);         // H
void read_point3d(Loading& load, const std::string& rest);        // K
void read_setup(Loading& load, const std::string& rest);          // S
void read_ellipsoid(Loading& load, const std::string& rest);      // e
void read_system(Loading& load, const std::string& rest);         // y
void read_station_observation(Loading& load, const std::string& rest);  // M
void read_group_accuracy(Loading& load, const std::string& rest);       // s
void read_outlier_group(Loading& load, const std::string& rest);        // g
void read_covariance_row(Loading& load, const std::string& rest);       // q
void read_parameter(Loading& load, const std::string& rest);            // p
void read_distance_meter_set(Loading& load, const std::string& rest);   // a
void read_axis_error_set(Loading& load, const std::string& rest);       // c
void read_cyclic_error_set(Loading& load, const std::string& rest);     // z
void read_transformation(Loading& load, const std::string& word, const std::string& rest);  // T TA TH
void read_camera(Loading& load, const std::string& rest);               // C
void read_photo(Loading& load, const std::string& rest);                // I
void read_measurement_line(Loading& load, const std::string& rest);     // L
void read_condition(Loading& load, const std::string& rest);            // B

}  // namespace quavi
