// Reading the settings lines of the input file: the table of general keys with their types and
// word lists, the plot keys and the 3D-scene scale. The values go into the run's settings
// (store/settings.h).
#pragma once

#include <string>

#include "store/settings.h"

namespace quavi {

struct Loading;

// Index of a general key, -1 when the name is none of them (exact, case-sensitive).
int find_general_key(const std::string& key);
// Applies a general setting; unknown keys are ignored. `line` is the input line ("Bemerkung").
// A value that does not read by the key's type ends the run with message 164 (161 for a
// number with a decimal comma); a text value without double quotes gets warning 165.
void apply_general_setting(Loading& load, int key, const std::string& value, long line);
// Applies a plot setting by its key name; unknown keys are ignored.
void apply_plot_setting(Loading& load, const std::string& key, const std::string& value);
// Applies a ".VRML" setting by its key name.
void apply_scene_setting(Loading& load, const std::string& key, const std::string& value);

}  // namespace quavi
