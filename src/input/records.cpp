// The reading context carried from record to record, and the dispatch of a record line to the
// reader of its record word.
#include "input/records.h"

#include <string_view>

#include "input/loading.h"
#include "input/records_common.h"

namespace quavi {

namespace {

using Reader = void (*)(Loading& load, const std::string& word, const std::string& rest);

// One dispatch entry. A null reader marks a word that is recognised by is_record_word but read as
// nothing.
struct RecordWord {
  std::string_view word;
  Reader read;  // nullptr: recognised and ignored
};

// Adapts a reader that takes only the rest of the line. The transformation readers are stored
// directly because "T", "TA" and "TH" share one reader, which also receives the word.
template <void (*read)(Loading&, const std::string&)>
void plain(Loading& load, const std::string&, const std::string& rest) {
  read(load, rest);
}

// Searched linearly in this order. "." and "GWDS" count as record words but are skipped.
constexpr RecordWord kRecordWords[] = {
    {"P", plain<read_point>},
    {"M", plain<read_station_observation>},
    {"H", plain<read_height>},
    {"S", plain<read_setup>},
    {"K", plain<read_point3d>},
    {"T", read_transformation},
    {"s", plain<read_group_accuracy>},
    {"p", plain<read_parameter>},
    {"a", plain<read_distance_meter_set>},
    {"c", plain<read_axis_error_set>},
    {"e", plain<read_ellipsoid>},
    {"q", plain<read_covariance_row>},
    {"g", plain<read_outlier_group>},
    {"y", plain<read_system>},
    {"z", plain<read_cyclic_error_set>},
    {".", nullptr},
    {"TA", read_transformation},
    {"TH", read_transformation},
    {"C", plain<read_camera>},
    {"I", plain<read_photo>},
    {"L", plain<read_measurement_line>},
    {"B", plain<read_condition>},
    {"GWDS", nullptr},
};

// Compares case-sensitively: "s" and "S", or "c" and "C", are different entries. Returns nullptr
// for any word not in the table.
const RecordWord* find_record_word(std::string_view word) {
  for (const RecordWord& entry : kRecordWords)
    if (entry.word == word) return &entry;
  return nullptr;
}

}  // namespace

bool is_record_word(const std::string& word) { return find_record_word(word) != nullptr; }

// Unknown words and ignored words both return without effect. Callers use is_record_word to tell
// them apart.
void read_record(Loading& load, const std::string& word, const std::string& rest) {
  const RecordWord* entry = find_record_word(word);
  if (entry != nullptr && entry->read != nullptr) entry->read(load, word, rest);
}

}  // namespace quavi
