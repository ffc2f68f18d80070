// Observation equations of orthogonal surveys along a measurement line (a MESSLINIE record,
// start point A, end point E, an abscissa offset o and a scale parameter of its own):
// abscissas ("Abszisse"), alignments ("Fluchtung"), ordinates ("Ordinate"), right-angle checks
// ("Aufwinkeln"), struts ("Strebe", "StrebePythagoras"), tape distances ("Messband") and
// parallels ("Parallele").
//
// Names: the first name of the line types is the line; "Abszisse" and "Fluchtung" then name
// the foot point F; "Ordinate", "Aufwinkeln" and "StrebePythagoras" name F and a second point;
// "Strebe" two points; "Messband" two points without a line, "Parallele" four points P0..P3.
//
// The length types compute s/(m_L·m_N), with m_L the first value of the line's scale parameter
// (not for "Messband") and m_N that of the observation's network scale (`scale`, 1 without
// one); "Abszisse" and "Ordinate" take the sign of the observed value. Their standard
// deviation follows the linear-plus-root model with the length s/m_L. Where the two points of
// a length coincide (an abscissa at the line's start point) the length has no direction: the
// points get no partials and the computed value is the offset alone.
//
// Alignment, right-angle check and parallel are perpendicular or along-line components in
// metres, with the constant accuracy model. Their direction comes from two points; when these
// coincide the run ends with fatal 227 naming them. A line observation whose line is missing
// ends the run with fatal 228. Contract and conventions otherwise as in equations_terrestrial.h.
#pragma once

#include "model/equation_row.h"
#include "store/network_records.h"

namespace quavi {

void abscissa_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // Abszisse
void alignment_equation(const EquationContext&, const ObservationRecord&, EquationRow&);       // Fluchtung
void ordinate_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // Ordinate
void right_angle_equation(const EquationContext&, const ObservationRecord&, EquationRow&);     // Aufwinkeln
void strut_equation(const EquationContext&, const ObservationRecord&, EquationRow&);           // Strebe
void strut_pythagoras_equation(const EquationContext&, const ObservationRecord&, EquationRow&);  // StrebePythagoras
void tape_equation(const EquationContext&, const ObservationRecord&, EquationRow&);            // Messband
void parallel_equation(const EquationContext&, const ObservationRecord&, EquationRow&);        // Parallele

}  // namespace quavi
