// The XML export (-X): the network and its results as one XML document, for a style sheet to
// display or for other programs to read. Two forms carry the same values in the same order:
// the attribute form, where every record is one element with its values as attributes, and the
// element form, where every value is a child element.
//
// The document is declared ISO-8859-1, the encoding the input file and the network tables hold
// their texts in, so names with Latin-1 letters are written byte for byte. Every name and text
// is escaped (&, <, > and "), so that any name the input admits leaves the document
// well-formed; a control character, which XML 1.0 cannot carry at all, is written as "?".
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace quavi {

struct Run;
struct DerivedFigures;

struct XmlExport {
  bool adjusted = false;        // -a: results elements and result lines
  bool functions_only = false;  // -l without -a: the observation section lists the functions
};

// Writes the document into the -X file (through an OutputFile, so that it is there whole or
// not at all) and prints the console line "\nXMLquavi-Output on".
void write_xml_export(Run& run, const DerivedFigures& figures, const XmlExport& what);
// The document itself onto `out`; `file_name` is the name the meta data gives.
void write_xml_document(std::FILE* out, const std::string& file_name, Run& run, const DerivedFigures& figures,
                        const XmlExport& what);

// `text` with &, <, > and " replaced by their entity references and control characters other
// than tab and newline by "?".
std::string xml_escaped(std::string_view text);

}  // namespace quavi
