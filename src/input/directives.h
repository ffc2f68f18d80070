// Reading the output definitions of the input file: the one-line directives ".Modell" and
// ".Residuen", the settings lines of ".Korrelation" and ".Command" blocks and the
// "RelativeKonfidenzellipse" lines. What they define is kept in store/directives.h.
#pragma once

#include <string>

#include "store/directives.h"

namespace quavi {

struct Loading;

// A ".Modell" line: `text` is the line after its keyword; appends one template output.
void add_template_output(Loading& load, const std::string& text);
// A ".Residuen" line: `text` is the line after its keyword; appends one residual list.
void add_residual_list(Loading& load, const std::string& text);
// A settings line inside ".Korrelation" for the last definition ("Output", "Select").
void apply_correlation_setting(Loading& load, const std::string& key, const std::string& value);
// A settings line inside ".Command" ("Command") for the last command.
void apply_command_setting(Loading& load, const std::string& key, const std::string& value);
// The value of a "RelativeKonfidenzellipse" line; warning 138 when it holds no two names.
void add_relative_ellipse(Loading& load, const std::string& value);

}  // namespace quavi
