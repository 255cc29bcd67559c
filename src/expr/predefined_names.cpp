/*
 * Holds the constant table of names the expression language predefines and answers questions about
 * it: by operation code, by text, by first letter or by component class. The lookups scan the rows
 * from the top and stop at the first match, so row order is part of the behaviour wherever several
 * rows share an operation code or run variable. Argument counts double as a filter, since many
 * lookups skip rows that take no arguments. Most text lookups go through EqualsNoCase, but
 * IsPredefinedNameText and IsPredefinedName compare exactly. The only data built at run time are
 * two small indexes, each made on first use and constant afterwards.
 */
#include "expr/predefined_names.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/text_helpers.h"

namespace kv {
namespace {

// Short aliases keep each table row on one line; they are single bits or masks joined with | to
// say where a name may be used. The row macros expand to these names, so they must stay visible
// wherever a macro is used.
constexpr uint16_t T = kUseTransient, A = kUseAc, D = kUseDc, V = kUseValue, C = kUseCurve,
                   G = kUseGeneral, X = kUseValueEx;
// Some of these masks join several component kinds. ListPinVariables tests them with &, so a row
// marked MGJ is offered for a MOSFET, a GaAsFET or a JFET.
constexpr uint32_t BJ = kClsBipolar, MOS = kClsMosfet, MGJ = kClsMosfet | kClsGaasfet | kClsJfet,
                   TL = kClsTline, OP = kClsOpamp, IND = kClsInductor;

// Row builders: one per family of rows, so each row below is one line of data.
// A quantity of a node, node pair or part (V(OUT), V(A,B), V(R1)).
#define QTY(name, op, expr, cls) {name, 1, 2, 14, op, T | A | D, 0x1500, 0x800, expr, cls, 0, RunVar::None}
// A pin quantity of one part (VBE(Q1)).
#define PIN(name, op, expr, cls) {name, 1, 1, 14, op, T | A | D, 0x1400, 0x800, expr, cls, 0, RunVar::None}
// A magnetic-core quantity: two nodes name the device between them.
#define CORE(name, op, expr) {name, 1, 2, 14, op, T | A | D, 0x500, 0x800, expr, IND, 0, RunVar::None}
// The use flags are a parameter here, unlike in PIN, because these rows differ: PG is marked for
// transient and DC, PS for transient only.
#define PWR(name, op, use, cls) {name, 1, 1, 14, op, use, 0x1400, 0x800, 0, cls, 0, RunVar::None}
// The last argument is pasted after RunVar::, so it must be an enumerator's name. Rows with None,
// such as CURVEX, are told apart by their operation code instead.
#define RUNV(name, op, use, expr, var) {name, 0, 0, 15, op, use, 0x20000, 0x800, expr, 0, 0, RunVar::var}
// One number serves as both the least and the greatest argument count, and it also picks the
// precedence: STP with one argument gets 14 like a function, S with none gets 15 like a plain
// variable.
#define OPV(name, op, mn, use, expr) {name, mn, mn, (mn ? 14 : 15), op, use, 0x10000, 0x800, expr, 0, 0, RunVar::None}
// Least and greatest counts are separate so that trailing arguments can be optional: SDT takes one
// or two, TABLE from 3 to 1001.
#define FN(name, op, mn, mx, use, expr) {name, mn, mx, 14, op, use, 0x800, 0x800, expr, 0, 0, RunVar::None}
// The argument count is fixed, so n fills both limits; RISE_TIME needs exactly five.
#define PERF(name, op, n) {name, n, n, 14, op, G, 0x80000, 0x800, 0x20000000, 0, 0, RunVar::None}
// Kind and domain are spelled out in each row because the digital names do not share them: BIN,
// OCT, DEC and HEX have the same operation code 121 and differ in their domain and expression
// flags.
#define DIG(name, op, mn, mx, use, kind, dom, expr, cls) {name, mn, mx, 14, op, use, kind, dom, expr, cls, 0, RunVar::None}
// These rows carry a component class but take no arguments, so lookups that require minArgs to be
// nonzero pass over them, ListPinVariables included.
#define TRN(name, op) {name, 0, 0, 15, op, T | A | D, 0x10000, 0x200, 0, kClsDigitalNodes, 0, RunVar::None}
// Operators have argument counts of 0, although they take operands; the precedence comes from the
// row. A higher number binds tighter, as * has 11 and + has 10.
#define OPR(name, op, prec, dom) {name, 0, 0, prec, op, T | A | D | V | X, 0x4000, dom, 0, 0, 0, RunVar::None}
// The value sits in the row itself and the operation code is 0, a code these rows share with many
// run-time variables, so a constant cannot be found by its operation code.
#define CNST(name, value, dom, expr) {name, 0, 0, 15, 0, T | A | D | V | X, 0x8000, dom, expr, 0, value, RunVar::None}

// Where several spellings share an operation code, the first row is the one given back when a code
// is turned into a name: LOG stands before LOG10, so code 75 prints as LOG. Moving rows therefore
// changes printed names and argument counts, not just the order of menus.
constexpr PredefinedName kRows[] = {
    // Voltages (the pin rows in alphabetical order, as the pin menus list them).
    QTY("V", 11, 0x1, kClsDependent | kClsTwoTerminal),
    PIN("VA", 11, 0x1, TL), PIN("VAM", 11, 0x1, TL), PIN("VAP", 11, 0x1, TL),
    PIN("VB", 11, 0x1, BJ | MOS | TL), PIN("VBC", 11, 0x1, BJ), PIN("VBD", 11, 0x1, MOS),
    PIN("VBE", 11, 0x1, BJ), PIN("VBG", 11, 0x1, MOS), PIN("VBM", 11, 0x1, TL),
    PIN("VBP", 11, 0x1, TL), PIN("VBS", 11, 0x1, BJ | MOS), PIN("VC", 11, 0x1, BJ),
    PIN("VCB", 11, 0x1, BJ), PIN("VCC", 11, 0x1, OP), PIN("VCE", 11, 0x1, BJ),
    PIN("VCS", 11, 0x1, BJ), PIN("VD", 11, 0x1, MGJ), PIN("VDB", 11, 0x1, MOS),
    PIN("VDG", 11, 0x1, MGJ), PIN("VDS", 11, 0x1, MGJ), PIN("VE", 11, 0x1, BJ),
    PIN("VEB", 11, 0x1, BJ), PIN("VEC", 11, 0x1, BJ), PIN("VEE", 11, 0x1, OP),
    PIN("VES", 11, 0x1, BJ), PIN("VG", 11, 0x1, MGJ), PIN("VGB", 11, 0x1, MOS),
    PIN("VGD", 11, 0x1, MGJ), PIN("VGS", 11, 0x1, MGJ), PIN("VM", 11, 0x1, OP),
    PIN("VOUT", 11, 0x1, OP), PIN("VP", 11, 0x1, OP), PIN("VPM", 11, 0x1, OP),
    PIN("VS", 11, 0x1, BJ | MGJ), PIN("VSB", 11, 0x1, BJ | MOS), PIN("VSC", 11, 0x1, BJ),
    PIN("VSD", 11, 0x1, MGJ), PIN("VSE", 11, 0x1, BJ), PIN("VSG", 11, 0x1, MGJ),
    // Currents.
    QTY("I", 12, 0x2,
        kClsResistor | kClsCapacitor | kClsInductor | kClsDiode | kClsPulse | kClsSine |
            kClsSpiceSource | kClsUserSource | kClsDependent),
    PIN("IA", 12, 0x2, TL), PIN("IB", 12, 0x2, BJ | MOS | TL), PIN("IC", 12, 0x2, BJ),
    PIN("ID", 12, 0x2, MGJ), PIN("IE", 12, 0x2, BJ), PIN("IG", 12, 0x2, MGJ),
    PIN("IS", 12, 0x2, BJ | MGJ),
    // Charges.
    QTY("Q", 15, 0x4, kClsCapacitor | kClsDiode),
    PIN("QBC", 15, 0x4, BJ), PIN("QBD", 15, 0x4, MOS), PIN("QBE", 15, 0x4, BJ),
    PIN("QBG", 15, 0x4, MOS), PIN("QBS", 15, 0x4, MOS), PIN("QCB", 15, 0x4, BJ),
    PIN("QCS", 15, 0x4, BJ), PIN("QDB", 15, 0x4, MOS), PIN("QDG", 15, 0x4, MGJ),
    PIN("QEB", 15, 0x4, BJ), PIN("QGB", 15, 0x4, MOS), PIN("QGD", 15, 0x4, MGJ),
    PIN("QGS", 15, 0x4, MGJ), PIN("QSB", 15, 0x4, MOS), PIN("QSC", 15, 0x4, BJ),
    PIN("QSG", 15, 0x4, MGJ),
    // Capacitances.
    QTY("C", 16, 0x8, kClsCapacitor | kClsDiode),
    PIN("CBC", 16, 0x8, BJ), PIN("CBD", 16, 0x8, MOS), PIN("CBE", 16, 0x8, BJ),
    PIN("CBG", 16, 0x8, MOS), PIN("CBS", 16, 0x8, MOS), PIN("CCB", 16, 0x8, BJ),
    PIN("CCS", 16, 0x8, BJ), PIN("CDB", 16, 0x8, MOS), PIN("CDG", 16, 0x8, MGJ),
    PIN("CEB", 16, 0x8, BJ), PIN("CGB", 16, 0x8, MOS), PIN("CGD", 16, 0x8, MGJ),
    PIN("CGS", 16, 0x8, MGJ), PIN("CSB", 16, 0x8, MOS), PIN("CSCX", 16, 0x8, BJ),
    PIN("CSG", 16, 0x8, MGJ),
    // Flux, inductance, resistance, core flux density and field.
    QTY("X", 17, 0x10, IND), QTY("L", 18, 0x20, IND), QTY("R", 19, 0x40, kClsResistor),
    CORE("B", 13, 0x200), CORE("H", 14, 0x400),

    // Power and energy: totals, then per part.
    RUNV("PGT", 20, T | D | V, 0, PowerGeneratedTotal),
    RUNV("PDT", 20, T | D | V, 0, PowerDissipatedTotal),
    RUNV("PST", 20, T | V, 0, PowerStoredTotal),
    RUNV("EGT", 21, T | V, 0, PowerGeneratedTotal),
    RUNV("EDT", 21, T | V, 0, PowerDissipatedTotal),
    RUNV("EST", 21, T | V, 0, PowerStoredTotal),
    PWR("PG", 20, T | D, kClsPulse | kClsSine | kClsSpiceSource | kClsUserSource | kClsDependent | kClsBattery),
    PWR("EG", 21, T, kClsPulse | kClsSine | kClsSpiceSource | kClsUserSource | kClsDependent | kClsBattery),
    PWR("PD", 20, T | D, kClsResistor | kClsDiode | BJ | MGJ),
    PWR("ED", 21, T, kClsResistor | kClsDiode | BJ | MGJ),
    PWR("PS", 20, T, kClsCapacitor | IND | kClsDiode | BJ | MGJ),
    PWR("ES", 21, T, kClsCapacitor | IND | kClsDiode | BJ | MGJ),

    // Run-time variables.
    RUNV("ANALYSIS", 0, T | A | D, 0, Analysis),
    RUNV("DCINPUT1", 0, D | C, 0, DcInput1),
    RUNV("TMIN", 0, T | A | D | V, 0x800, TMin),
    RUNV("TMAX", 0, T | A | D | V, 0x800, TMax),
    RUNV("FMIN", 0, T | A | D | V, 0x2000, FMin),
    RUNV("FMAX", 0, T | A | D | V, 0x2000, FMax),
    RUNV("GMIN", 0, T | A | D, 0x80000000, Gmin),
    RUNV("DT", 0, T, 0, Dt),
    RUNV("VT", 0, T | A | D, 0x1, Vt),
    RUNV("TEMP", 0, T | A | D | X, 0x10000, Temp),
    RUNV("T", 0, T | A | D, 0x800, Time),
    RUNV("TIME", 0, T | A | D, 0x800, Time),
    RUNV("F", 0, T | A | D, 0x2000, Freq),
    RUNV("CURVEX", 551, T | A | D | C, 0x1000000, None),
    RUNV("WAVEFORMX", 551, T | A | D | C, 0x1000000, None),
    RUNV("CURVEY", 552, T | A | D | C, 0x1000000, None),
    RUNV("WAVEFORMY", 552, T | A | D | C, 0x1000000, None),
    RUNV("IMPORT", 42, T | A | D | C, 0x1000000, None),
    RUNV("IMP", 42, T | A | D | C, 0x1000000, None),

    // Operation variables.
    OPV("S", 29, 0, T | A | D, 0x1000),
    OPV("INOISE", 40, 0, A | C, 0x8000),
    OPV("ONOISE", 41, 0, A | C, 0x8000),
    OPV("RND", 79, 0, T | A | D | V | X, 0),
    OPV("STP", 150, 1, T | A | D, 0x8000000),
    OPV("IMPULSE", 151, 1, T | A | D, 0x10000000),

    // Functions with expression arguments.
    FN("RE", 35, 1, 1, T | A | D | V, 0x40000000), FN("REAL", 35, 1, 1, T | A | D | V, 0x40000000),
    FN("IM", 36, 1, 1, T | A | D | V, 0x40000000), FN("IMG", 36, 1, 1, T | A | D | V, 0x40000000),
    FN("IMAG", 36, 1, 1, T | A | D | V, 0x40000000),
    FN("MAG", 37, 1, 1, T | A | D | V, 0x40000000), FN("M", 37, 1, 1, T | A | D | V, 0x40000000),
    FN("PH", 38, 1, 1, T | A | D | C | G, 0x80080), FN("PHASE", 38, 1, 1, T | A | D | C | G, 0x80080),
    FN("P", 38, 1, 1, T | A | D | C | G, 0x80080),
    FN("GD", 39, 1, 1, T | A | D | C | G, 0x80000),
    FN("SUM", 43, 2, 3, T | A | D, 0xA0000),
    FN("DEL", 44, 1, 2, T | A | D | C, 0x400A0000),
    FN("RMS", 45, 1, 2, T | A | D | C, 0xA0000),
    FN("AVG", 46, 1, 2, T | A | D | C, 0x400A0000),
    FN("HARM", 47, 1, 1, T | A | C, 0x20000), FN("FFT", 48, 1, 1, T | A | C, 0x20000),
    FN("IFT", 49, 1, 1, T | A | C, 0x20000), FN("CONJ", 50, 1, 1, T | A | C, 0x20000),
    FN("PSD", 51, 1, 1, T | A | C, 0x20000), FN("CMUL", 52, 2, 2, T | A | C, 0x20000),
    FN("CS", 53, 2, 2, T | A | C, 0x20000), FN("CC", 54, 2, 2, T | A | C, 0x20000),
    FN("AS", 55, 1, 1, T | A | C, 0x20000), FN("AC", 56, 1, 1, T | A | C, 0x20000),
    FN("COH", 57, 2, 2, T | A | C, 0x60000),
    FN("THD", 66, 1, 2, T | A | C, 0x24000), FN("IHD", 67, 1, 2, T | A | C, 0x24000),
    FN("DDT", 157, 1, 1, T | C, 0x80000), FN("DD", 578, 1, 1, T | A | D | C, 0x80000),
    FN("SDT", 158, 1, 2, T | C, 0x80000), FN("SD", 579, 1, 2, T | A | D | C, 0x80000),
    FN("PWR", 159, 2, 2, T | A | D | V | X, 0), FN("PWRS", 160, 2, 2, T | A | D | V | X, 0),
    FN("POW", 68, 2, 2, T | A | D | V | X, 0),
    FN("LOG", 75, 1, 1, T | A | D | V | X, 0), FN("LOG10", 75, 1, 1, T | A | D | V | X, 0),
    FN("LN", 71, 1, 1, T | A | D | V | X, 0), FN("EXP", 72, 1, 1, T | A | D | V | X, 0),
    FN("ABS", 73, 1, 1, T | A | D | V | X, 0x40000000),
    FN("DB", 76, 1, 1, T | A | D | V | X, 0), FN("SGN", 78, 1, 1, T | A | D | V | X, 0),
    FN("SQRT", 77, 1, 1, T | A | D | V | X, 0),
    FN("SIN", 580, 1, 1, T | A | D | V | X, 0), FN("COS", 581, 1, 1, T | A | D | V | X, 0),
    FN("TAN", 582, 1, 1, T | A | D | V | X, 0), FN("COT", 583, 1, 1, T | A | D | V | X, 0),
    FN("SEC", 584, 1, 1, T | A | D | V | X, 0), FN("CSC", 585, 1, 1, T | A | D | V | X, 0),
    FN("ASIN", 586, 1, 1, T | A | D | V | X, 0), FN("ACOS", 587, 1, 1, T | A | D | V | X, 0),
    FN("ATN", 588, 1, 1, T | A | D | V | X, 0x100), FN("ARCTAN", 588, 1, 1, T | A | D | V | X, 0x100),
    FN("ATAN", 588, 1, 1, T | A | D | V | X, 0x100),
    FN("ATAN2", 152, 2, 2, T | A | D | V | X, 0x100),
    FN("ACOT", 589, 1, 1, T | A | D | V | X, 0), FN("ASEC", 590, 1, 1, T | A | D | V | X, 0),
    FN("ACSC", 591, 1, 1, T | A | D | V | X, 0),
    FN("SINH", 592, 1, 1, T | A | D | V | X, 0), FN("COSH", 593, 1, 1, T | A | D | V | X, 0),
    FN("TANH", 594, 1, 1, T | A | D | V | X, 0), FN("COTH", 595, 1, 1, T | A | D | V | X, 0),
    FN("SECH", 596, 1, 1, T | A | D | V | X, 0), FN("CSCH", 597, 1, 1, T | A | D | V | X, 0),
    FN("ASINH", 598, 1, 1, T | A | D | V | X, 0), FN("ACOSH", 599, 1, 1, T | A | D | V | X, 0),
    FN("ATANH", 600, 1, 1, T | A | D | V | X, 0), FN("ACOTH", 601, 1, 1, T | A | D | V | X, 0),
    FN("ASECH", 602, 1, 1, T | A | D | V | X, 0), FN("ACSCH", 603, 1, 1, T | A | D | V | X, 0),
    FN("MIN", 153, 2, 2, T | A | D | V | X, 0x40000000), FN("MAX", 154, 2, 2, T | A | D | V | X, 0x40000000),
    FN("IF", 155, 3, 3, T | A | D | V | X, 0), FN("LIMIT", 156, 3, 3, T | A | D | V | X, 0),
    FN("TABLE", 162, 3, 1001, T | A | D | V | X, 0),
    FN("J0", 568, 1, 1, T | A | D | V | X, 0), FN("J1", 569, 1, 1, T | A | D | V | X, 0),
    FN("JN", 570, 2, 3, T | A | D | V | X, 0),
    FN("Y0", 571, 1, 1, T | A | D | V | X, 0), FN("Y1", 572, 1, 1, T | A | D | V | X, 0),
    FN("YN", 573, 2, 3, T | A | D | V | X, 0),
    FN("FACT", 575, 1, 1, T | A | D | V | X, 0),
    FN("SERIES", 574, 4, 4, T | A | D | V, 0),
    FN("DER", 168, 2, 2, T | A | D | V, 0),

    // Performance functions: the first argument is a plotted curve.
    PERF("RISE_TIME", 520, 5), PERF("FALL_TIME", 521, 5), PERF("PEAK_X", 522, 3),
    PERF("PEAK", 523, 3), PERF("PEAK_Y", 523, 3), PERF("VALLEY_X", 524, 3),
    PERF("VALLEY", 525, 3), PERF("VALLEY_Y", 525, 3), PERF("PEAK_VALLEY", 526, 3),
    PERF("PERIOD", 527, 3), PERF("FREQUENCY", 528, 3), PERF("WIDTH", 529, 4),
    PERF("HIGH_X", 530, 2), PERF("HIGH", 531, 2), PERF("HIGH_Y", 531, 2),
    PERF("LOW_X", 532, 2), PERF("LOW", 533, 2), PERF("LOW_Y", 533, 2),
    PERF("X_LEVEL", 534, 4), PERF("Y_LEVEL", 535, 4), PERF("X_DELTA", 536, 5),
    PERF("Y_DELTA", 537, 5), PERF("X_RANGE", 538, 5), PERF("Y_RANGE", 539, 5),
    PERF("SLOPE", 540, 4), PERF("PHASE_MARGIN", 541, 1),

    // Digital functions.
    DIG("DIFA", 122, 2, 3, T | A | D | C, 0x800, 0x40000, 0x2000000, 0),
    DIG("D", 120, 1, 1, T | D, 0x1100, 0x40, 0x100000, kClsDigitalNodes),
    DIG("DIFD", 127, 2, 3, T | A | D | C, 0x840, 0x40000, 0x2100000, kClsDigitalNodes),
    DIG("BIN", 121, 1, 32, T | D, 0x100, 0x4000, 0x900000, kClsDigitalNodes),
    DIG("BINARY", 121, 1, 32, T | D, 0x100, 0x4000, 0x900000, kClsDigitalNodes),
    DIG("OCT", 121, 1, 32, T | D, 0x100, 0x8000, 0x500000, kClsDigitalNodes),
    DIG("DEC", 121, 1, 32, T | D, 0x100, 0x10000, 0x4100000, kClsDigitalNodes),
    DIG("HEX", 121, 1, 32, T | D, 0x100, 0x20000, 0x300000, kClsDigitalNodes),
    DIG("CASE", 123, 1, 200, T | A | D, 0x2E8, 0x80, 0, kClsDigitalNodes),
    DIG("DELAY", 512, 3, 3, T | A | D, 0x804, 0x80, 0, kClsDigitalNodes),
    DIG("CHANGED", 513, 2, 2, T | A | D, 0x805, 0x20, 0, kClsDigitalNodes),
    DIG("CHANGED_LH", 514, 2, 2, T | A | D, 0x805, 0x20, 0, kClsDigitalNodes),
    DIG("CHANGED_HL", 515, 2, 2, T | A | D, 0x805, 0x20, 0, kClsDigitalNodes),

    // Digital transitions.
    TRN("TRN_LH", 274), TRN("TRN_LZ", 276), TRN("TRN_L$", 280), TRN("TRN_HL", 289),
    TRN("TRN_HZ", 292), TRN("TRN_H$", 296), TRN("TRN_ZL", 321), TRN("TRN_ZH", 322),
    TRN("TRN_Z$", 328), TRN("TRN_$L", 385), TRN("TRN_$H", 386), TRN("TRN_$Z", 388),

    // Operators.
    OPR("<", 91, 9, 0x800), OPR(">", 92, 9, 0x800), OPR(">=", 93, 9, 0x800),
    OPR("<=", 94, 9, 0x800), OPR("!=", 95, 8, 0x820), OPR("<>", 95, 8, 0x800),
    OPR("==", 96, 8, 0x820), OPR("=", 96, 8, 0x800), OPR("**", 68, 13, 0x800),
    OPR("*", 100, 11, 0x800), OPR("/", 101, 11, 0x800), OPR("+", 102, 10, 0x3C800),
    OPR("-", 103, 10, 0x3C800), OPR("~", 104, 12, 0x3C860), OPR("&", 105, 7, 0x3C860),
    OPR("^", 106, 6, 0x3C860), OPR("|", 107, 5, 0x3C860), OPR("AND", 80, 4, 0x800),
    OPR("NAND", 115, 4, 0x800), OPR("OR", 81, 2, 0x800), OPR("NOR", 116, 2, 0x800),
    OPR("XOR", 82, 3, 0x800), OPR("NOT", 74, 12, 0x800), OPR("DIV", 70, 11, 0x3C800),
    OPR("MOD", 69, 11, 0x3C800),

    // Named constants; the imaginary unit J is an operation variable.
    CNST("E", 2.718281828459045, 0x800, 0),
    OPV("J", 161, 0, T | A | D | V | X, 0),
    CNST("_AC", 1, 0x800, 0), CNST("_DC", 2, 0x800, 0), CNST("_TRANSIENT", 0, 0x800, 0),
    CNST("_DYNAMICDC", 3, 0x800, 0), CNST("_TF", 4, 0x800, 0), CNST("_SENS", 5, 0x800, 0),
    CNST("PI", 3.141592653589793, 0x800, 0),
    CNST("TRUE", 1, 0x820, 0x10000), CNST("FALSE", 0, 0x820, 0x10000),
};

// Taken from the array itself, so a new row needs no count to be updated.
constexpr int kRowCount = sizeof(kRows) / sizeof(kRows[0]);


// Returns the first of the rows sharing a code. Code 68 gives POW, not the later operator row **,
// and code 0 gives ANALYSIS, though many other rows have code 0 as well. Returns null when no row
// has the code.
const PredefinedName* FirstRowWithOp(int opCode) {
  for (const auto& row : kRows)
    if (row.opCode == opCode) return &row;
  return nullptr;
}

// Maps the first character of a name to the lowest row index starting with it, or -1 when there is
// none. The names are stored in upper case, so a lower-case letter finds -1 and callers have to
// fold it first.
struct LetterIndex {
  int16_t first[256];
  LetterIndex() {
    for (auto& f : first) f = -1;
    // Going backwards lets earlier rows overwrite later ones, so the lowest index remains: V ends
    // at 0, the very first row.
    for (int i = kRowCount - 1; i >= 0; --i) first[(unsigned char)kRows[i].name[0]] = int16_t(i);
  }
};

}  // namespace

// The pointer leads to a constant array of PredefinedNameCount() rows that lives as long as the
// program; callers must not free it.
const PredefinedName* PredefinedNames() { return kRows; }
int PredefinedNameCount() { return kRowCount; }

// The index is built on the first call. It marks only where a scan may start: rows with one letter
// are not contiguous, since IS stands among the currents and IMPORT much later, so a search has to
// go on past the first row with another letter.
int FirstRowForLetter(unsigned char c) {
  static const LetterIndex index;
  return index.first[c];
}

// Only rows with the kKindNodeName bit count; a name found in a row without that bit still gives
// false.
bool IsPredefinedVariableName(const char* name) {
  for (const auto& row : kRows)
    if ((row.kindFlags & kKindNodeName) && EqualsNoCase(row.name, name)) return true;
  return false;
}

// Gives the first spelling of an operation code, so 588 yields ATN rather than ARCTAN or ATAN.
// Code 110 has no row of its own and is answered here with a minus sign; other unknown codes give
// null.
const char* PredefinedFunctionName(int opCode) {
  if (const PredefinedName* row = FirstRowWithOp(opCode)) return row->name;
  return opCode == 110 ? "-" : nullptr;
}

// None is refused at once because it is the filler in rows that have no run variable. Where two
// rows hold the same variable the earlier one is returned: Time gives T and not TIME. The kind
// must be equal as a whole, not just share a bit.
const char* FindPredefinedVariable(RunVar variable) {
  if (variable == RunVar::None) return nullptr;
  for (const auto& row : kRows)
    if (row.kindFlags == kKindRunVariable && row.variable == variable) return row.name;
  return nullptr;
}

// Returns the greatest count, not the least: 162 gives 1001. A result of 0 can mean an unknown
// code as well as a name without arguments, so it cannot serve as a test for existence.
int PredefinedFunctionArgCount(int opCode) {
  const PredefinedName* row = FirstRowWithOp(opCode);
  return row ? row->maxArgs : 0;
}

// Scans every row instead of using FirstRowWithOp, because the operator may not be the first row
// with its code: 68 belongs to POW first and to ** further down.
bool IsPredefinedKeyword(int opCode) {
  for (const auto& row : kRows)
    if (row.opCode == opCode && row.kindFlags == kKindOperator) return true;
  return false;
}

// True when the first row with this code needs at least one argument; an unknown code gives false.
bool PredefinedFunctionHasDefault(int opCode) {
  const PredefinedName* row = FirstRowWithOp(opCode);
  return row && row->minArgs != 0;
}

// Returns the component class mask, not a row. The result is 0 for an unknown name, but also for a
// known one tied to no component, such as SIN, and for names without arguments.
uint32_t FindPredefinedName(const char* name) {
  for (const auto& row : kRows)
    if (row.minArgs != 0 && EqualsNoCase(row.name, name)) return row.componentClasses;
  return 0;
}

// The flag 0x1000000 lets in names that take no arguments but count as functions here, such as
// CURVEX and IMPORT.
bool IsPredefinedFunctionName(const char* name) {
  for (const auto& row : kRows)
    if ((row.minArgs != 0 || (row.exprFlags & 0x1000000)) && EqualsNoCase(row.name, name)) return true;
  return false;
}

// The result is the least argument count of the first matching row: ATAN2 gives 2 and TABLE gives
// 3. A 0 means either an unknown name or one that can stand without arguments.
int PredefinedKeyOfName(const char* name) {
  for (const auto& row : kRows)
    if (EqualsNoCase(row.name, name)) return row.minArgs;
  return 0;
}

// Accepts names of node or part quantities that take arguments. The symbols built with OPR have a
// count of 0, so + gives false.
bool IsOperatorName(const char* name) {
  for (const auto& row : kRows)
    if ((row.kindFlags & (kKindNodeName | kKindPartName)) && row.minArgs != 0 && EqualsNoCase(row.name, name))
      return true;
  return false;
}

// Case matters here: SIN is found, sin is not. Names without arguments, such as PI, give false.
// The text must not be null, as its first character is read straight away.
bool IsPredefinedNameText(const char* text) {
  // No row name starts with a digit, so plain numbers are turned away before the scan without
  // changing any answer.
  if (*text >= '0' && *text <= '9') return false;
  for (const auto& row : kRows)
    if (row.maxArgs != 0 && std::strcmp(row.name, text) == 0) return true;
  return false;
}

// With allRows false, only names that take no arguments count, so PI is found and SIN is not; with
// it true, the whole table is searched. Both comparisons respect case.
bool IsPredefinedName(const char* name, bool allRows) {
  // Set of the characters that occur in argument-free names, built once on the first call. A text
  // with any other character cannot match such a name and is rejected without comparing rows.
  static const struct CharSet {
    bool in[256] = {};
    CharSet() {
      for (const auto& row : kRows)
        if (row.maxArgs == 0)
          for (const char* p = row.name; *p; ++p) in[(unsigned char)*p] = true;
    }
  } chars;
  // The filter must be skipped for allRows, because the set knows only argument-free names. LOG10
  // would be lost through its 0, a character that none of them contains.
  if (!allRows)
    for (const char* p = name; *p; ++p)
      if (!chars.in[(unsigned char)*p]) return false;
  for (const auto& row : kRows)
    if ((allRows || row.maxArgs == 0) && std::strcmp(row.name, name) == 0) return true;
  return false;
}

int ListPinVariables(uint32_t partClass, const char* partName, PinVariableList* out, char letter,
                     const char* prefix, bool acAnalysis) {
  int count = 0;
  // Row names are in upper case and the first character is compared exactly, so a lower-case
  // letter is folded first.
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
  for (const auto& row : kRows) {
    // Rows with a class mask of 0, such as IM or IF, drop out here because they belong to no
    // component.
    if (row.minArgs == 0 || row.name[0] != letter || !(row.componentClasses & partClass)) continue;
    // Counted before the null test on out, so a caller can pass null just to learn the number.
    ++count;
    if (!out) continue;
    char text[300];
    // snprintf cuts an overlong part name to fit instead of writing past the buffer. The second
    // buffer is 40 bytes larger, which leaves room for a prefix of up to 38 characters and its
    // parentheses even when the first one is full.
    std::snprintf(text, sizeof text, "%s(%s)", row.name, partName);
    if (acAnalysis && prefix && *prefix) {
      char wrapped[340];
      std::snprintf(wrapped, sizeof wrapped, "%s(%s)", prefix, text);
      out->Add(wrapped);
    } else {
      out->Add(text);
    }
  }
  return count;
}

}  // namespace kv
