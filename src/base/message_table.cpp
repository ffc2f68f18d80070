// The numbered message texts, indexed by message number. Each text is a printf format.
// Bytes outside ASCII are ISO 8859-1, except messages 60 and 155, which carry code page 850
// umlauts (0x81, 0x94): users compare error files and logs byte for byte with stored ones,
// so these two texts keep their bytes and are not converted.
#include "base/message_table.h"

namespace quavi {

namespace {

// Message 29, the usage text; its %s is the program name.
constexpr const char* kUsage =
    "Aufruf: %s <Eingabedatei> [Optionen]\n"
    "Optionen:      -a : Ausgleichung durchf\xFChren (L2-Norm)\n"
    "      -f['g'|'t']      : freie Ausgleichung\n"
    "                   'g' : Gesamt- 't': Teilspurminimierung \n"
    " -l['g',][<Schranke>]  : Robuste Ausgleichung mittels L1-Norm-Sch\xE4tzung\n"
    "                   'g' : Ausrei\xDF" "er gruppenweise eleminieren\n"
    " -d['g',][<Schranke>][,<max>] : Data-Snooping; begrenzen auf max-viele Iterationen\n"
    "                          'g' : Ausrei\xDF" "er gruppenweise eleminieren\n"
    " -V[Irrt.wahr.] : Varianzkomponentensch\xE4tzung (Irrt.wahr. in %%)\n"
    "    -n['y'|'Y'] : berechnet N\xE4herungswerte f\xFCr die Unbekannten\n"
    "                   'y' : bevorzugt \xFC" "ber Polygonz\xFCge \n"
    "                   'Y' : keine Polygonz\xFCge suchen\n"
    "    -p[<Datei>] : erzeugt 2D-Netzbild, default: <Eingabedatei>.ps \n"
    "    -P<Format>  : legt Plotformat f\xFCr das 2D-Netzbild fest\n"
    "                  Format= 'hpgl'            : HP-GL \n"
    "                          'svg'             : Scalable Vector Graphics\n"
    "                          'postscript','ps' : Postscript (EPSF) (default)\n"
    "  -i[<n>][,<m>] : n bzw. m Iterationen in Vor- bzw. End-Ausgleichung vornehmen\n"
    "-I[<sp>][,<se>] : iterieren bis Abstand der letzten zwei L\xF6sungen < sp bzw. se\n"
    "    -o[<Ausgabe>][,<Report>][,<Log>] : Dateiname f. Ausgabe, Report u. Protokoll.\n"
    "                                       Default-Wert f\xFCr Ausgabe <Eingabedatei>.erg\n"
    "    -X[<XML-Datei>][,<XSL-Datei>][,Typ] : XML-Export\n"
    "                  <XML-Datei> : Name der XML-Datei\n"
    "                  <XSL-Datei> : Name des Stylesheets (XSL-Datei)\n"
    "                Typ = 'a'|'e' : Attribut- oder Element-orientierte XML-Datei\n"
    "\n"
    " -g : Ausrei\xDF" "er gruppenweise eleminieren. Mind. eine Gruppe muss \xFC" "ber 'g'-Satz definiert sein.\n"
    " -s : erzeugt aus gegebenen Koordinaten Messwerte (Netzsimulation)\n"
    " -S : Schlussprobe in 'kl.mat' schreiben\n"
    " -D : Debug-Modus/Ausgabe der Matrizen\n"
    " -b : bin\xE4re Speicherung der Matrizen\n"
    " -v : unterdr\xFC" "ckt alle Meldungen (erh\xF6ht Ausf\xFChrungsgeschwindigkeit)\n"
    " -e<eps> : Epsilon-Wert f\xFCr den Test einer Zahl auf Null\n"
    " -Y<Groesse>[,<3D-Symbol>][,<3D-Residuum>] \n"
    "    : Symbolgr\xF6\xDF" "en fuer 2D-Plot (in %%) und 3D-Plot (absolut u. Faktor)\n"
    " -3[<Datei>]        : erzeugt 3D-Grafik (VRML)\n"
    " -t[x][,x]...       : Optionen f\xFCr 3D-Plot x= 't'|'b'|'w'|'m'\n"
    "                      't': triangulierte Ebenen\n"
    "                      'b': ohne (schwarzer) Hintergrund\n"
    "                      'w': weisser Hintergrund\n"
    "                      'm': MinMax-Ebenen\n"
    "\n"
    "<x> Parametername, [x] optionaler Parameter, 'x' Literal, x|y entweder x oder y\n";

// Each entry pairs a printf format with its kind, and its position in the array is its message
// number. The trailing number comments must therefore stay in step with the order: inserting or
// removing an entry would shift every later number. Reserved numbers hold an empty text of kind
// unused, so each later block keeps its numbers. Arguments must match each conversion of the text,
// and a literal percent sign is written %%. The array is sized kMessageCount, so listing more
// entries than that does not compile.
constexpr MessageEntry kMessages[kMessageCount] = {
    {"ok", MessageKind::fatal},  // 0
    {"Iterations-Abbruch nach %d Iterationen in %s-Ausgleichung (%le %c %le)", MessageKind::warning},  // 1
    {"Inverse der Normalgleichungsmatrix gescheitert", MessageKind::fatal},  // 2
    {"AVL-Tree fuer %s kann nicht erstellt werden", MessageKind::fatal},  // 3
    {"Key '%s' doppelt in AVL-Tree?", MessageKind::fatal},  // 4
    {"Fehler Nr.%d in L1Norm nach %d Iterationen (Abbruch wegen Rundungsfehlern). Rang = %d", MessageKind::fatal},  // 5
    {"Freie Ausgleichung mit L1-Norm nicht implementiert", MessageKind::fatal},  // 6
    {"Option '%c' falsch", MessageKind::fatal},  // 7
    {"Messwerttyp %s ist unbekannt", MessageKind::fatal},  // 8
    {"Parameter %s unbekannt", MessageKind::fatal},  // 9
    {"Messwert erwartet", MessageKind::fatal},  // 10
    {"unbekannter Lagepunkt", MessageKind::fatal},  // 11
    {"unbekannter Hoehenpunkt", MessageKind::fatal},  // 12
    {"IDX-File %s kann nicht erstellt werden", MessageKind::fatal},  // 13
    {"DAT-File %s kann nicht erstellt werden", MessageKind::fatal},  // 14
    {"Key '%s' doppelt in AVL-Tree?", MessageKind::unused},  // 15
    {"Doppelter Key '%s' in %s nicht erlaubt", MessageKind::fatal},  // 16
    {"Key=%d nicht in Database '%s' gefunden", MessageKind::fatal},  // 17
    {"%s No Memory", MessageKind::fatal},  // 18
    {"max. 64KB pro Zeiger", MessageKind::unused},  // 19
    {"Punkt %s unbekannt", MessageKind::fatal},  // 20
    {"MAX_ETAB=%d erreicht", MessageKind::unused},  // 21
    {"MAX_MTAB=%d erreicht", MessageKind::fatal},  // 22
    {"GEO_TransInit", MessageKind::log},  // 23
    {"GEO Error", MessageKind::log},  // 24
    {"too many SPARSE-Matrics", MessageKind::unused},  // 25
    {"Fall nicht implementiert", MessageKind::unused},  // 26
    {"Matrizen muessen vom gleichen Typ sein", MessageKind::unused},  // 27
    {"'%s' %s", MessageKind::fatal},  // 28
    {kUsage, MessageKind::fatal},  // 29
    {"%s(%.3lfs Total)(%.3lfs Inversionen)(%.3lfs IO) ok.", MessageKind::warning},  // 30
    {"Option '%c' unbekannt", MessageKind::warning},  // 31
    {"kein Ausgleichsproblem; mehr Unbekannte als Beobachtungen", MessageKind::fatal},  // 32
    {"keine Punktkoordinaten vorhanden", MessageKind::unused},  // 33
    {"%4d %s=Koordinaten() ", MessageKind::log},  // 34
    {"%4d %s=Vorwaertsschnitt(%s, %s) ", MessageKind::log},  // 35
    {"%4d %s=Rueckwaerts(%s %s %s ) ", MessageKind::log},  // 36
    {"%4d %s=Bogenschnitt(%s, %s) ", MessageKind::log},  // 37
    {"(%.3lf sec) ok=%d ", MessageKind::log},  // 38
    {"Koordinaten von %s koennen nicht bestimmt werden", MessageKind::log},  // 39
    {"Standpunkt %s kann nicht orientiert werden", MessageKind::log},  // 40
    {"%4d Polygonzug(", MessageKind::log},  // 41
    {"%s ", MessageKind::log},  // 42
    {"%14s  ", MessageKind::log},  // 43
    {"\t\t-> dx=%6.3lf dy=%6.3lf", MessageKind::log},  // 44
    {"\t\t-> dz=%6.3lf", MessageKind::log},  // 45
    {"\t\t-> dRichtung=%8.6lf noise=%8.6lf", MessageKind::log},  // 46
    {"\t\t-> dStrecke =%8.6lf noise=%8.6lf", MessageKind::log},  // 47
    {"%4d %s(%d)=OrientierungPerAnschlussrichtung(%s)", MessageKind::log},  // 48
    {"%4d %s=Polar(%s) ", MessageKind::log},  // 49
    {"\t\t-> do = %.4lf", MessageKind::log},  // 50
    {"%d Eingabefelder erwartet", MessageKind::fatal},  // 51
    {"%3d.Iteration in %3s-Ausgleichung   (%.1le) %.3lfs s0=%.2lf", MessageKind::warning},  // 52
    {"unbekannter 3D-Punkt", MessageKind::fatal},  // 53
    {"kein Ausgleichsproblem; 0 Unbekannte", MessageKind::fatal},  // 54
    {"kein Ausgleichsproblem; 0 Beobachtungen", MessageKind::fatal},  // 55
    {"moegliche Messwerttypen: %s", MessageKind::warning},  // 56
    {"zuviele Kofaktoren", MessageKind::fatal},  // 57
    {"unbekannter Abschnitt '%s'", MessageKind::warning},  // 58
    {"Flaeche muss mind. 3 Eckpunkte haben.", MessageKind::fatal},  // 59
    {"%d. gueltige Name f\x81r Trans.parameter: '%s'", MessageKind::warning},  // 60
    {"Trans.parameter '%s' ist unbekannt", MessageKind::fatal},  // 61
    {"Trans.parameter '%s' ist kein Drehwinkel", MessageKind::fatal},  // 62
    {"Trans.parameter '%s' ist kein Maszstab", MessageKind::fatal},  // 63
    {"%4d %s=XYZKoordinaten() ", MessageKind::log},  // 64
    {"%4d %s=XYZKoordinatenDifferenz(%s) ", MessageKind::log},  // 65
    {"Plot-Format '%s' unbekannt.", MessageKind::fatal},  // 66
    {"Interner Fehler bei Pattern-Compilation", MessageKind::fatal},  // 67
    {"%4d %s=Ebenen-Approximation(%d Punkte) ", MessageKind::log},  // 68
    {"\t\t-> dnx=%6.3lf dny=%6.3lf dnz=%6.3lf", MessageKind::log},  // 69
    {"Matrix-Operation %s (%d) nicht definiert in '%s'[%d]", MessageKind::fatal},  // 70
    {"%4d %s,%s=Kugel-Approximation(%d Punkte) ", MessageKind::log},  // 71
    {"\t\t-> dr=%6.3lf  dx=%6.3lf dy=%6.3lf dz=%6.3lf (%d.Iter.)", MessageKind::log},  // 72
    {"%s", MessageKind::warning},  // 73
    {"negativer Zenitwinkel (%.3lf) normalisiert zu %.3lf", MessageKind::warning},  // 74
    {"Zenitwinkel in II. Lage (%.3lf) normalisiert zu %.3lf", MessageKind::warning},  // 75
    {"negative Horizontalrichtung (%.3lf) normalisiert zu %.3lf", MessageKind::warning},  // 76
    {"Horizontalrichtung (%.3lf) normalisiert zu %.3lf", MessageKind::warning},  // 77
    {"negativer Winkel (%.3lf) normalisiert zu %.3lf", MessageKind::warning},  // 78
    {"Winkel (%.3lf) normalisiert zu %.3lf", MessageKind::warning},  // 79
    {"\t\t-> dx=%6.3lf dy=%6.3lf dz=%6.3lf", MessageKind::log},  // 80
    {"%4d %s=XKoordinate() ", MessageKind::log},  // 81
    {"%4d %s=YKoordinate() ", MessageKind::log},  // 82
    {"%4d %s=ZKoordinate() ", MessageKind::log},  // 83
    {"\t\t-> dX=%6.3lf", MessageKind::log},  // 84
    {"\t\t-> dY=%6.3lf", MessageKind::log},  // 85
    {"\t\t-> dZ=%6.3lf", MessageKind::log},  // 86
    {"%4d %s=3D-Transformation(%d Passpkte.)", MessageKind::log},  // 87
    {"\t\t%s %10.3lf %10.3lf %10.3lf  %10.3lf %10.3lf %10.3lf  %6.1lf %6.1lf %6.1lf", MessageKind::log},  // 88
    {"\t\tN\xE4herungswerte (lokal --> global)", MessageKind::log},  // 89
    {"\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf", MessageKind::log},  // 90
    {"\t\tRotation  [gon]=%11.4lf %11.4lf %11.4lf", MessageKind::log},  // 91
    {"\t\tMasstab   [m/m]= %.9lf", MessageKind::log},  // 92
    {"\t\tN\xE4herungswerte (global --> lokal)", MessageKind::log},  // 93
    {"\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf", MessageKind::log},  // 94
    {"\t\tRotation  [gon]=%11.4lf %11.4lf %11.4lf", MessageKind::log},  // 95
    {"\t\tMasstab   [m/m]= %.9lf", MessageKind::log},  // 96
    {"\t\tdX0 = %lf", MessageKind::log},  // 97
    {"\t\tdY0 = %lf", MessageKind::log},  // 98
    {"\t\tdZ0 = %lf", MessageKind::log},  // 99
    {"\t\tde_x = %lf", MessageKind::log},  // 100
    {"\t\tde_y = %lf", MessageKind::log},  // 101
    {"\t\tde_z = %lf", MessageKind::log},  // 102
    {"\t\tdm = %lf", MessageKind::log},  // 103
    {"\t\tdalpha_y = %lf", MessageKind::log},  // 104
    {"\t\tdalpha_z = %lf", MessageKind::log},  // 105
    {"\t\tdbeta_x = %lf", MessageKind::log},  // 106
    {"\t\tdbeta_z = %lf", MessageKind::log},  // 107
    {"\t\tdgamma_x = %lf", MessageKind::log},  // 108
    {"\t\tdgamma_y = %lf", MessageKind::log},  // 109
    {"\t\tdm_x = %lf", MessageKind::log},  // 110
    {"\t\tdm_y = %lf", MessageKind::log},  // 111
    {"\t\tdm_z = %lf", MessageKind::log},  // 112
    {"\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf", MessageKind::log},  // 113
    {"\t\tRotation  [gon]=%11.4lf,%11.4lf %11.4lf,%11.4lf %11.4lf,%11.4lf", MessageKind::log},  // 114
    {"\t\tMasstab   [m/m]= %.9lf %.9lf %.9lf", MessageKind::log},  // 115
    {"\t\tTranslation [m]=%11.3lf %11.3lf %11.3lf", MessageKind::log},  // 116
    {"\t\tRotation  [gon]=%11.4lf,%11.4lf %11.4lf,%11.4lf %11.4lf,%11.4lf", MessageKind::log},  // 117
    {"\t\tMasstab   [m/m]= %.9lf %.9lf %.9lf", MessageKind::log},  // 118
    {"%4d %s(%d)=Orientierung(%s)", MessageKind::log},  // 119
    {"Massstab f\xFCr EDM-Parameter '%s' kann nicht gleich 0.0 sein!", MessageKind::fatal},  // 120
    {"Standardabweichung a prior darf nicht 0.0 sein", MessageKind::fatal},  // 121
    {"Max. Verschachtlungstiefe (%d) erreicht bei %s", MessageKind::warning},  // 122
    {"Pivot (%le) < eps (%le)!!! [i=%d] use -e<eps> option to define eps", MessageKind::warning_or_fatal},  // 123
    {"Inverse gescheitert", MessageKind::warning},  // 124
    {"Ausgleichsaufgabe hat den Rangdefekt %lf. F\xFCr folgende Unbekannte liegt ein Rangdefekt vor:\n%s", MessageKind::fatal},  // 125
    {"Unbekanntentyp '%s' ist nicht bekannt", MessageKind::fatal},  // 126
    {"Komponente '%s' des Unbekanntentyps '%s' ist nicht bekannt", MessageKind::fatal},  // 127
    {"AMD: failed", MessageKind::warning},  // 128
    {"AMD: Nonzeros in L: %d (%.2lf%%), ordering: %.3lfs, LDL: %.3lfs", MessageKind::warning},  // 129
    {"LDL: ldl_numeric failed, D (%d,%d) is zero", MessageKind::warning},  // 130
    {"CG: Conjugate Gradient - ResiduumQuadrat=%le Iteration=%d", MessageKind::warning},  // 131
    {"Data-Snooping bei %d Iterationen abgebrochen (max. %d zul\xE4ssig)", MessageKind::warning},  // 132
    {"%4d %s=Kreis-Approximation(%d Punkte) ", MessageKind::log},  // 133
    {"\t\t-> dr=%6.3lf dx=%6.3lf dy=%6.3lf", MessageKind::log},  // 134
    {"Inverse von Qll gescheitert", MessageKind::fatal},  // 135
    {"Inverse von N=AT*P*A gescheitert", MessageKind::unused},  // 136
    {"Inverse bei L1-Norm gescheitert", MessageKind::unused},  // 137
    {"Keine zwei Parameter (Punktnummern) f\xFCr relative Konfindenzellipse", MessageKind::warning},  // 138
    {"%4d %s=Hoehen() ", MessageKind::log},  // 139
    {"Abszisse: Anfangspunkt '%s' der Messungslinie '%s' ist zugleich Fusspunkt", MessageKind::warning},  // 140
    {"Ordinate: seitw\xE4rtsliegender Punkt '%s' bei Messungslinie '%s' ist zugleich Fusspunkt", MessageKind::warning},  // 141
    {"Fluchtung: keine Fluchtung am Anfangs-/Endpunkt '%s' der Messungslinie '%s' m\xF6glich", MessageKind::warning},  // 142
    {"Strebe: identischer Stand- und Zielpunkt '%s' bei Messungslinie '%s'", MessageKind::warning},  // 143
    {"--", MessageKind::unused},  // 144
    {"Datumsverf\xFCgung [%2d] Translation Rechtswert/Hochwert ", MessageKind::warning},  // 145
    {"Datumsverf\xFCgung [%2d] Rotation um Hoehen-Achse", MessageKind::warning},  // 146
    {"Datumsverf\xFCgung [%2d] Ma\xDFstab (Lage)", MessageKind::warning},  // 147
    {"Datumsverf\xFCgung [%2d] Translation H\xF6he", MessageKind::warning},  // 148
    {"Datumsverf\xFCgung [%2d] Rotation um Rechtswert-Achse", MessageKind::warning},  // 149
    {"Datumsverf\xFCgung [%2d] Rotation um Hochwert-Achse", MessageKind::warning},  // 150
    {"Datumsverf\xFCgung [%2d] Ma\xDFstab (Lage+H\xF6he)", MessageKind::warning},  // 151
    {"Datumsverf\xFCgung [%2d] Translation 3D X, Y und Z", MessageKind::warning},  // 152
    {"Datumsverf\xFCgung [%2d] Rotation 3D um X-, Y- und Z-Achse", MessageKind::unused},  // 153
    {"Datumspunkte (Lage):", MessageKind::warning},  // 154
    {"Datumspunkte (H\x94he):", MessageKind::warning},  // 155
    {"Datumspunkte (3D):", MessageKind::warning},  // 156
    {" %s", MessageKind::warning},  // 157
    {"keine Messwerte vorhanden", MessageKind::fatal},  // 158
    // Messages added for checks of values, input lines, options and the datum. Numbers
    // 0 to 158 keep their meaning; new messages only ever append.
    {"unzul\xE4ssiger Zahlenwert '%s' f\xFCr %s", MessageKind::fatal},  // 159
    {"Beobachtung ist nicht berechenbar: %s", MessageKind::fatal},  // 160
    {"Dezimalkomma in '%s'; Zahlen mit Dezimalpunkt schreiben", MessageKind::fatal},  // 161
    {"Text '%s' nach den Feldern des Datensatzes wird nicht gelesen", MessageKind::warning},  // 162
    {"Einstellung '%s' wird in diesem Abschnitt nicht gelesen; sie geh\xF6rt vor den ersten Abschnitt, nach .Ausgleichung oder nach .Datumspunkte", MessageKind::fatal},  // 163
    {"Wert '%s' der Einstellung '%s' ist nicht lesbar%s", MessageKind::fatal},  // 164
    {"Text der Einstellung '%s' steht nicht in Anf\xFChrungszeichen und wird nicht gelesen", MessageKind::warning},  // 165
    {"Eingabedatei ist UTF-8-kodiert; Umlaute werden nach ISO 8859-1 umgesetzt", MessageKind::warning},  // 166
    {"Zeichen U+%04lX ist in ISO 8859-1 nicht darstellbar", MessageKind::fatal},  // 167
    {"Zeile nicht verstanden und \xFC" "bergangen: '%s'", MessageKind::warning},  // 168
    {"Name '%s' ist l\xE4nger als %d Zeichen", MessageKind::fatal},  // 169
    {"Option '%c' (%s) ist in dieser Version noch nicht verf\xFC" "gbar", MessageKind::fatal},  // 170
    {"%s '%s' ist doppelt definiert", MessageKind::fatal},  // 171
    {"Datum fehlt: %s", MessageKind::fatal},  // 172
    {"%ld. Kofaktorzeile reicht bis Beobachtung %ld, es gibt aber nur %ld Beobachtungen", MessageKind::fatal},  // 173
    {"%ld. Kofaktorzeile: Varianz %g der Beobachtung ist nicht positiv", MessageKind::fatal},  // 174
    {"Schreiben in '%s' gescheitert: %s", MessageKind::fatal},  // 175
    {"'%s' kann nicht in '%s' umbenannt werden: %s", MessageKind::fatal},  // 176
    {"", MessageKind::unused},  // 177 (reserved)
    {"", MessageKind::unused},  // 178 (reserved)
    {"", MessageKind::unused},  // 179 (reserved)
    // Temporary table files, long input lines and option sizes.
    {"Ordner f\xFCr tempor\xE4re Tabellendateien kann in '%s' nicht angelegt werden: %s", MessageKind::fatal},  // 180
    {"Tabellendatei '%s' kann nicht geschrieben werden: %s", MessageKind::fatal},  // 181
    {"Tabellendatei '%s' kann nicht gelesen werden: %s", MessageKind::fatal},  // 182
    {"Zeile ist l\xE4nger als %ld Zeichen", MessageKind::fatal},  // 183
    {"Wert '%s' der Option '%c' ist nicht erf\xFCllbar: %s", MessageKind::fatal},  // 184
    {"", MessageKind::unused},  // 185 (reserved)
    {"", MessageKind::unused},  // 186 (reserved)
    {"", MessageKind::unused},  // 187 (reserved)
    {"", MessageKind::unused},  // 188 (reserved)
    {"", MessageKind::unused},  // 189 (reserved)
    // Approximate values: heights from levelled height differences and from zenith angles
    // with slope or horizontal distances, and heights left open.
    {"%4d %s=Nivellement(%s) ", MessageKind::log},  // 190
    {"%4d %s=TrigHoehe(%s) ", MessageKind::log},  // 191
    {"Hoehe von %s kann nicht bestimmt werden", MessageKind::log},  // 192
    {"", MessageKind::unused},  // 193 (reserved)
    {"", MessageKind::unused},  // 194 (reserved)
    {"", MessageKind::unused},  // 195 (reserved)
    {"", MessageKind::unused},  // 196 (reserved)
    // Observations in a local system: the system's transformation.
    {"Lokales System '%s' hat keine Transformation gleichen Namens (Zeile %ld)", MessageKind::fatal},  // 197
    {"Messwerttyp %s im lokalen System '%s' verlangt eine Aehnlichkeitstransformation 'T' (Zeile %ld)",
     MessageKind::fatal},  // 198
    {"", MessageKind::unused},  // 199 (reserved)
    // Shapes: a local system without its similarity transformation, and shapes that have no
    // form inside a local system.
    {"Lokales System '%s' hat keine 7-Parameter-Transformation", MessageKind::fatal},  // 200
    {"Messwerttyp %s ist in einem lokalen System nicht definiert (Zeile %d)", MessageKind::fatal},  // 201
    {"", MessageKind::unused},  // 202 (reserved)
    {"", MessageKind::unused},  // 203 (reserved)
    // The 2D network plot.
    {"Plot-Koordinaten %.3lf, %.3lf liegen in keiner Gauß-Krüger-Zone: kein Overlay", MessageKind::fatal},  // 204
    {"2D-Netzbild '%s' nicht geschrieben: keine Punkte ausgewählt", MessageKind::warning},  // 205
    {"Punkt '%s' der Plot-Auswahl ist kein 2D-Punkt", MessageKind::warning},  // 206
    {"Symbolgr\xF6\xDF" "e %g%% des 2D-Netzbilds au\xDF" "erhalb 0 bis 100%%, es gilt 1%%", MessageKind::warning},  // 207
    {"", MessageKind::unused},  // 208 (reserved)
    {"", MessageKind::unused},  // 209 (reserved)
    // Template outputs: a point without the record its variable reads, text that begins like a
    // variable but is none, a variable without a value, and a format that does not fit its
    // component.
    {"Vorlage '%s' Zeile %ld: '%s' hat keinen Datensatz in '%s'", MessageKind::warning},  // 210
    {"Vorlage '%s' Zeile %ld: '%s' ist weder Variable noch Formatzeile und bleibt stehen", MessageKind::warning},  // 211
    {"Vorlage '%s' Zeile %ld: '%s' hat keinen Wert und entf\xE4llt", MessageKind::warning},  // 212
    {"Vorlage '%s' Zeile %ld: Format '%s' passt nicht zu '%s' und bleibt unbeachtet", MessageKind::warning},  // 213
    // Residual and correlation list directives that name no list or nothing listable.
    {"Residuenliste '%s' ohne Select: keine Datei geschrieben", MessageKind::warning},  // 214
    {"Residuenliste '%s': Mode '%s' ist weder All noch Good noch Bad, keine Beobachtung gelistet", MessageKind::warning},  // 215
    {"Korrelationsliste ohne Output: keine Datei geschrieben", MessageKind::warning},  // 216
    {"Korrelationsliste '%s': %s ist im Netz nicht vorhanden", MessageKind::warning},  // 217
    // The 3D scene: its table-of-contents template, and plane surfaces it cannot draw.
    {"Vorlage der 3D-Grafik '%s': %s", MessageKind::fatal},  // 218
    {"Vorlage der 3D-Grafik '%s' weder im Arbeitsordner noch neben der Eingabedatei '%s' gefunden; examples/control.skel ist ein Beispiel", MessageKind::fatal},  // 219
    {"3D-Grafik: Ebene '%s' wird nicht vermascht (-tt): %s", MessageKind::warning},  // 220
    {"3D-Grafik: %s %g ist keine positive endliche Zahl, es gilt %g", MessageKind::warning},  // 221
    // Photos and their image coordinates.
    {"Kamera '%s' des Fotos '%s' ist unbekannt (C-Satz vor dem I-Satz)", MessageKind::fatal},  // 222
    {"Bildkoordinate '%s' ohne Foto: vorher fehlt ein I-Satz", MessageKind::fatal},  // 223
    {"", MessageKind::unused},  // 224 (reserved)
    {"", MessageKind::unused},  // 225 (reserved)
    // Measurement lines: a line without a direction, components whose direction points
    // coincide, and line observations without a line.
    {"Messungslinie '%s': Anfangs- und Endpunkt '%s' sind derselbe Punkt", MessageKind::fatal},  // 226
    {"%s: Punkte '%s' und '%s' fallen zusammen, die Richtung ist unbestimmt", MessageKind::fatal},  // 227
    {"%s ohne Messungslinie: vor der Beobachtung fehlt eine Zeile 'L'", MessageKind::fatal},  // 228
    // Deleted observations the function pass cannot set against the adjusted network.
    {"gel\xF6schte Beobachtung ist nicht berechenbar: %s '%s' fehlt im Netz", MessageKind::warning},  // 229
    // Observed set-up unknowns name the set-up by its point, which must carry exactly one.
    {"Beobachtete Unbekannte b:S:%s: auf Punkt '%s' steht kein Standpunkt", MessageKind::fatal},  // 230
    {"Beobachtete Unbekannte b:S:%s: auf Punkt '%s' stehen %d Standpunkte, die Beobachtung ist nicht eindeutig", MessageKind::fatal},  // 231
    // A parameter whose uses need different kinds: its values would be read in two units or
    // meanings.
    {"Parameter '%s' hat schon die Art '%s', %s braucht die Art '%s': die Werte h\xE4tten verschiedene Einheiten oder Bedeutungen", MessageKind::fatal},  // 232
    // An output named so that it would replace the file the run reads (by its name, another
    // path, a link or a hard link).
    {"Ausgabe '%s' w\xFCrde die Eingabedatei '%s' ersetzen", MessageKind::fatal},  // 233
    // A NUL byte in an input line: the file is no text file, or the line was damaged.
    {"Zeile enth\xE4lt in Spalte %ld ein Nullbyte; Eingabedateien m\xFCssen Textdateien sein", MessageKind::fatal},  // 234
    // A second accuracy line for a group replaces the first for all its observations.
    {"Genauigkeit der Gruppe '%s' ist schon in Zeile %ld angegeben; diese Zeile ersetzt sie f\xFCr alle Beobachtungen der Gruppe", MessageKind::warning},  // 235
};

}  // namespace

// Looks the number up by its position in the table, with no range check. The number must therefore
// lie from 0 to kMessageCount − 1, and the initializer lists entries 0 to 235. The reference
// points into constant storage that lives for the whole program, so callers may keep it. For
// example, number 52 gives the per-iteration text of kind warning. Its five conversions match the
// five values that iteration_loop passes for it: count, stage, mean square, seconds and s0.
const MessageEntry& message_entry(int number) { return kMessages[number]; }

}  // namespace quavi
