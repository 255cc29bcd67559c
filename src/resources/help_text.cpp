// The pages of the program's help, in the help text format of
// app/help_book.cpp. Pages of the menu commands and dialogs are made from
// the menus, the dialogs and the string table; the notes below fill in what
// those do not say.
namespace kv {

// Holds the help text as one constant string, with no code that runs. The text is a run of
// line-based records told apart by their first word: TOPIC blocks closed by END carry whole pages,
// while CMD and DLG records are single lines keyed by a number. Pages refer to each other by topic
// name in their SEE lines, so the names tie the text together. The separate extern declaration is
// needed because a const object at namespace scope otherwise has internal linkage in C++, and a
// reference from another source file would then fail to link.
extern const char kHelpText[];
// The raw literal ends only at a right parenthesis followed by KVH and a double quote, so quotes
// and parentheses in pages need no escapes, but a backslash escape would stay as typed. Line
// breaks are part of the data, the first character being a newline. One TOPIC line may carry
// several numbers: part.laplace has 6031 to 6034, so four numbers share a page. SEE names starting
// with "menu." have no TOPIC here; the others do, so renaming a topic means changing the SEE lines
// naming it. In DLG lines a bar parts title from description, as in "Expand|A larger field".
const char kHelpText[] = R"KVH(
; ---------------------------------------------------------------- start
TOPIC contents
TITLE Kirvane Help
KEYS contents; help; start
Kirvane draws circuits, simulates them and plots what they do. This help has a page for every window, menu, command, dialog and part of the program.

Contents lists the pages by subject. Index lists the words the pages are known by: type the first letters of a word to go to it. Search finds every page that holds a word. Back returns to the page shown before.

F1 opens help for the window or dialog you are in; the Help button of a dialog opens its page, and the Help tool of a circuit window (Ctrl+H) opens the page of the part or statement you click.
SEE start.first window.schematic window.text window.plot analysis.transient analysis.ac analysis.dc menu.128.0 support
END

TOPIC start.first
TITLE A first circuit
KEYS first circuit; getting started; tutorial
Choose File > New and Schematic to open an empty circuit window. Pick a part from the Component menu (a Battery, a Resistor, a Ground), click where it goes and drag to turn it. Choose the Wire tool (Ctrl+W) and drag from one pin to another to connect them. Every circuit needs a Ground.

Choose Analysis > Transient (Alt+1), AC or DC. The Analysis Limits dialog opens: set the range, the curves to plot in the X and Y expression columns, and press Run (F2). The plot window draws the curves.

In the plot window, Cursor mode (F8) puts two cursors on a curve and shows their values; F2 runs again after you change a value, F3 leaves the analysis.
SEE contents window.schematic window.plot analysis.transient window.limits
END

TOPIC support 3
TITLE Product support
KEYS support; product support; version
Kirvane is developed as one program with its simulator, libraries and help. The About box (Help > About Kirvane) names the version and Help > Statistics shows the version, the memory installed and the figures of the last run; give both when you report a problem, together with the circuit file that shows it.
SEE contents
END

; ---------------------------------------------------------------- windows
TOPIC window.schematic 90001
TITLE The schematic window
KEYS schematic; circuit window; drawing
A schematic window shows a circuit drawing: parts, wires, texts, graphic objects and a title block on one or more pages. The tool mode decides what a mouse click does: Select (Ctrl+E) selects and moves, Component (Ctrl+D) places the part chosen in the Component menu, Text (Ctrl+T) places a text, Wire (Ctrl+W) draws wires, Info (Ctrl+I) opens what lies behind a part, Help (Ctrl+H) opens the help page of a part or a statement.

A double click on a part opens its attribute dialog. The text area (Ctrl+G toggles between the drawing and the text) holds the circuit's model statements and other dot commands.

While an analysis runs, the schematic shows node voltages, currents, powers and conditions when those buttons are on.
SEE window.text window.attribute menu.128.1 menu.128.2 window.plot
END

TOPIC window.text 90002
TITLE The SPICE text window
KEYS SPICE text; netlist; text window; deck
A SPICE text window holds a circuit written as SPICE lines: an element line per part (R1 1 2 1k), model statements and dot commands such as .TRAN, .AC and .DC. It runs through the same analyses as a schematic.

Alt+F1 opens the help of the statement or element letter at the caret; in Help mode a double click on a word does the same.
SEE window.schematic dot.tran dot.model part.resistor
END

TOPIC window.library 90003
TITLE The model library window
KEYS model library; library window; models
A model library window shows a text library of model statements (.MODEL) and subcircuits (.SUBCKT). The circuits find models in the libraries named by .LIB statements and in the master library NOM.LIB of the library folders (File > Paths).
SEE dot.model dot.lib window.text
END

TOPIC window.plot 90005
TITLE The analysis plot window
KEYS plot; analysis plot; curves; graph
The plot window draws the curves of a transient, AC or DC analysis as the Analysis Limits dialog lists them. Each curve row has its X and Y expressions and ranges; curves with the same plot group number share a plot.

The Scope menu scales (Auto Scale, F6), zooms and shows grids, tokens and data points. Cursor mode (F8) puts the left and right cursors on the active curve; the cursor functions move them to peaks, valleys and crossings. Tags label points and distances. F2 runs the analysis again, F9 opens the limits, F3 leaves the analysis.
SEE window.limits menu.902 menu.910 analysis.transient analysis.ac analysis.dc window.numeric
END

TOPIC window.numeric
TITLE The numeric output
KEYS numeric output; output file; operating point table
The numeric output (F5 in an analysis) is a text window with the run's header, the limits, warnings, the operating point and the tables of the curves' values. The Format page of the Preferences sets the format of its values.
SEE window.plot window.text
END

TOPIC window.histogram 90006
TITLE Monte Carlo histograms
KEYS histogram; Monte Carlo histogram
A histogram window shows how often each value of a performance function came out over the cases of a Monte Carlo run.
SEE menu.901 analysis.montecarlo
END

TOPIC window.3d 90008
TITLE 3D plots
KEYS 3D plot; surface plot
A 3D plot draws a performance function or a curve over two stepped quantities as a surface.
SEE window.plot analysis.stepping
END

TOPIC window.thumbnail 90009
TITLE The thumb nail plot
KEYS thumb nail; thumbnail; overview plot
The thumb nail plot (Scope > Thumb Nail Plot) shows the whole plot small with a rectangle where the plot window looks. Draw a rectangle in it to zoom there; drag with the right button to move the view.
SEE window.plot
END

TOPIC window.filterplot 90010
TITLE The filter response plot
KEYS filter response; filter plot
Beside the filter designer, this plot shows the gain, phase and group delay of the filter designed, with the outline of what the requirements allow.
SEE design.filters
END

TOPIC window.modelplot 90011
TITLE The model characteristic plot
KEYS model plot; characteristic; device curves
The Plot button of the attribute dialog opens this plot: the characteristic of the part's model as the dialog holds it, for example a diode's current against its voltage or a transistor's output family. It follows every change of a parameter.
SEE window.attribute dot.model
END

TOPIC window.watch 90012
TITLE The watch window
KEYS watch; watch window
The watch window lists expressions and their values at the present point of a run; the run can be paused to look at them.
SEE window.plot
END

TOPIC window.performance 90019
TITLE Performance plots
KEYS performance plot; performance functions
A performance plot shows a measurement of each run of a stepped analysis, such as the rise time or the peak of a curve, against the stepped quantity.
SEE window.plot analysis.stepping analysis.montecarlo
END

TOPIC window.attribute
TITLE The attribute dialog
KEYS attribute dialog; attributes; part value; model
A double click on a part, or placing one, opens its attribute dialog: its name, value, model and the other attributes its kind has, whether each is shown on the drawing, and for a part with a model the model's parameters in a grid. Syntax opens the page of the part's kind; Plot draws the model's characteristic; Info opens the model's statement.
SEE window.schematic dot.model window.modelplot
END

TOPIC window.limits
TITLE Analysis limits
KEYS analysis limits; limits; run; curves
The Analysis Limits dialog (F9) sets an analysis: its range, step or number of points, temperature, run options and the curves. Each curve row has a plot group number, the X and Y expressions and their ranges. Run (F2) runs the analysis with what the dialog shows; Add and Delete add and remove curve rows; Stepping (F11) steps values over several runs.
SEE analysis.transient analysis.ac analysis.dc analysis.stepping window.plot
END

; ---------------------------------------------------------------- analyses
TOPIC analysis.transient
TITLE Transient analysis
KEYS transient; time domain; Alt+1
Transient analysis (Analysis > Transient, Alt+1) computes the circuit's voltages and currents over time, from the operating point or from initial conditions. The Time Range gives the end time (and a start time after a comma), the Maximum Time Step the longest step allowed.
SEE window.limits dot.tran analysis.dc analysis.ac
END

TOPIC analysis.ac
TITLE AC analysis
KEYS AC; small signal; frequency response; Alt+2
AC analysis (Alt+2) linearises the circuit at its operating point and computes the response to small sine signals over a range of frequencies: gain, phase, group delay and noise.
SEE window.limits dot.ac analysis.transient
END

TOPIC analysis.dc
TITLE DC analysis
KEYS DC; DC sweep; transfer curve; Alt+3
DC analysis (Alt+3) sweeps one or two sources, a temperature or a model parameter and plots the steady-state values against it.
SEE window.limits dot.dc analysis.transient
END

TOPIC analysis.stepping
TITLE Stepping
KEYS stepping; parameter sweep; F11
Stepping (F11) runs the analysis several times with a part's value, a model parameter or a symbol stepped over a list or a range, linear or logarithmic, simultaneously or in nested loops.
SEE window.limits analysis.montecarlo
END

TOPIC analysis.montecarlo
TITLE Monte Carlo analysis
KEYS Monte Carlo; tolerance; statistics
Monte Carlo runs the analysis many times with the values that have tolerances (LOT and DEV) drawn at random, and reports each run's performance functions.
SEE analysis.stepping window.histogram
END

TOPIC design.filters
TITLE Filter design
KEYS filter; active filter; passive filter; filter designer
Design > Active Filters and Passive Filters open the filter designer: choose the type, the response and the requirements, see the response beside it, and build the filter as a circuit, into the circuit in front or as a macro.
SEE window.filterplot
END

; ---------------------------------------------------------------- parts
TOPIC part.battery 6001
TITLE Battery (V)
KEYS battery; V; voltage source
A battery is a constant voltage source between its plus and minus pins. Its VALUE is the voltage. In a SPICE text: Vname plus minus [DC] value [AC magnitude [phase]] [transient function].
SEE part.spicev part.pulse part.sine
END

TOPIC part.resistor 6002
TITLE Resistor (R)
KEYS resistor; R; resistance
A resistor's VALUE is its resistance in ohms; it may be an expression of time, temperature, voltages and currents. A MODEL adds temperature coefficients and noise. In a SPICE text: Rname node1 node2 [model] value [TC=tc1[,tc2]].
SEE part.capacitor part.inductor dot.model
END

TOPIC part.inductor 6003
TITLE Inductor (L)
KEYS inductor; L; inductance
An inductor's VALUE is its inductance in henries, optionally followed by the initial current (IC=). In a SPICE text: Lname node1 node2 [model] value [IC=current]. Inductors are coupled by a K part.
SEE part.transformer part.core part.capacitor
END

TOPIC part.capacitor 6004
TITLE Capacitor (C)
KEYS capacitor; C; capacitance
A capacitor's VALUE is its capacitance in farads, optionally followed by the initial voltage (IC=). In a SPICE text: Cname node1 node2 [model] value [IC=voltage].
SEE part.resistor part.inductor
END

TOPIC part.diode 6005
TITLE Diode (D)
KEYS diode; D; junction
A diode conducts from its anode to its cathode as its model's saturation current, emission coefficient, series resistance, capacitances and breakdown describe. VALUE holds the area, OFF and the initial voltage. In a SPICE text: Dname anode cathode model [area] [OFF] [IC=v].
SEE dot.model part.npn
END

TOPIC part.npn 6006
TITLE NPN transistor (Q)
KEYS NPN; Q; bipolar transistor; BJT
A bipolar transistor with collector, base, emitter and, in the four-pin form, substrate. Its model is the Gummel-Poon model of the .MODEL NPN statement; VALUE holds the area, OFF and initial voltages. In a SPICE text: Qname collector base emitter [substrate] model [area] [OFF] [IC=vbe,vce].
SEE part.pnp dot.model
END

TOPIC part.pnp 6007
TITLE PNP transistor (Q)
KEYS PNP; lateral PNP
A PNP bipolar transistor: as the NPN transistor with the polarities turned round. A lateral PNP (LPNP) has its substrate at the base.
SEE part.npn dot.model
END

TOPIC part.pmos 6008
TITLE PMOS transistor (M)
KEYS PMOS; M; MOSFET
A MOS transistor with drain, gate, source and body. VALUE holds L, W, AD, AS, PD, PS, NRD, NRS, OFF, IC and M. Its model's LEVEL chooses the equations. In a SPICE text: Mname drain gate source body model [L=] [W=] ...
SEE part.nmos dot.model
END

TOPIC part.nmos 6009
TITLE NMOS transistor (M)
KEYS NMOS
An N-channel MOS transistor: as the PMOS transistor with the polarities turned round.
SEE part.pmos dot.model
END

TOPIC part.transformer 6010
TITLE Transformer and coupling (K)
KEYS transformer; K; coupling; mutual inductance
A transformer's VALUE gives the primary and secondary inductances and the coupling coefficient. A K part couples inductors by name: Kname L1 L2 ... coefficient [model] (a model makes the coupling a magnetic core).
SEE part.inductor part.core
END

TOPIC part.ispice 6011
TITLE Current source (I)
KEYS current source; I
A SPICE current source drives current from its plus pin through itself to its minus pin. In a SPICE text: Iname plus minus [DC value] [AC magnitude [phase]] [PULSE|SIN|EXP|PWL|SFFM(...)].
SEE part.spicev part.isource
END

TOPIC part.switch 6012
TITLE Switch
KEYS switch
A switch controlled by time, voltage or current: VALUE names the controlling kind and the range in which the switch is closed, with its on and off resistances.
SEE part.vswitch part.iswitch
END

TOPIC part.pulse 6013
TITLE Pulse source
KEYS pulse source; pulse
A pulse source's model gives the initial and pulse levels, the delay, rise and fall times, the pulse width and the period.
SEE part.sine part.battery part.spicev
END

TOPIC part.tline 6015
TITLE Transmission line (T)
KEYS transmission line; T; Z0; TD
A transmission line with an input port and an output port. Given ZO and TD (or F and NL) it is an ideal line; with its impedance alone it is an ideal line without a delay. In a SPICE text: Tname A+ A- B+ B- [model] [ZO=] [TD=] [F= [NL=]].
SEE part.resistor
END

TOPIC part.usersource 6016
TITLE User source
KEYS user source; waveform file; USR
A user source plays a waveform stored in a user file (.USR): FILE names the file and EXPRESSION the curve.
SEE part.pulse
END

TOPIC part.sine 6017
TITLE Sine source
KEYS sine source; sine
A sine source's model gives the frequency, amplitude, DC offset, phase, damping and source resistance.
SEE part.pulse part.battery
END

TOPIC part.ground 6018
TITLE Ground
KEYS ground; reference; node 0
Ground is node 0, the reference of every voltage. Every circuit needs at least one ground; each part of a circuit needs a DC path to it.
SEE window.schematic
END

TOPIC part.opamp 6019
TITLE Operational amplifier
KEYS opamp; operational amplifier; OPA
An opamp has plus and minus inputs, an output and the VCC and VEE supplies. Its model's LEVEL is 1 (a gain stage), 2 (with poles and slew rate) or 3 (with output limits and supply currents).
SEE dot.model
END

TOPIC part.jumper 6020
TITLE Jumper
KEYS jumper
A jumper connects the wires that cross it in straight lines, without a dot: left to right and top to bottom.
SEE part.ground
END

TOPIC part.isource 6021
TITLE Current source
KEYS Isource; constant current
A constant current source; VALUE is its current.
SEE part.ispice
END

TOPIC part.macro 6022
TITLE Macro
KEYS macro; MAC
A macro is a circuit drawn in its own file (FILE) and placed as one part. Its parameters are set in the attribute dialog; Edit > Box > Make Macro makes one from a selection.
SEE part.subckt dot.macro
END

TOPIC part.tie 6023
TITLE Tie
KEYS tie
A tie connects its pin to the node named by its text.
SEE part.ground
END

TOPIC part.pjfet 6024
TITLE P-channel JFET (J)
KEYS PJFET; J; JFET
A junction FET with drain, gate and source. In a SPICE text: Jname drain gate source model [area] [OFF] [IC=vds,vgs].
SEE part.njfet dot.model
END

TOPIC part.njfet 6025
TITLE N-channel JFET (J)
KEYS NJFET
An N-channel junction FET: as the P-channel JFET with the polarities turned round.
SEE part.pjfet
END

TOPIC part.g 6026
TITLE Voltage-controlled current source (G)
KEYS G; VCCS; transconductance
The current out of its plus output pin is its VALUE times the voltage between its input pins. Polynomial and VALUE forms are allowed in a SPICE text: Gname out+ out- in+ in- gain.
SEE part.e part.f part.h
END

TOPIC part.f 6027
TITLE Current-controlled current source (F)
KEYS F; CCCS
Its output current is its VALUE times the current through the controlling part. In a SPICE text: Fname out+ out- Vcontrol gain.
SEE part.g part.h
END

TOPIC part.e 6028
TITLE Voltage-controlled voltage source (E)
KEYS E; VCVS; voltage gain
Its output voltage is its VALUE times the voltage between its input pins. In a SPICE text: Ename out+ out- in+ in- gain, or the VALUE, TABLE, LAPLACE and FREQ forms.
SEE part.g part.f part.h part.laplace
END

TOPIC part.h 6029
TITLE Current-controlled voltage source (H)
KEYS H; CCVS; transresistance
Its output voltage is its VALUE times the current through the controlling part. In a SPICE text: Hname out+ out- Vcontrol gain.
SEE part.e part.f
END

TOPIC part.spicev 6030
TITLE Voltage source (V)
KEYS voltage source; VSpice
A SPICE voltage source: Vname plus minus [DC value] [AC magnitude [phase]] [PULSE|SIN|EXP|PWL|SFFM(...)]. A voltage source is also where a current is measured.
SEE part.battery part.ispice
END

TOPIC part.laplace 6031 6032 6033 6034
TITLE Laplace sources
KEYS Laplace; transfer function source
A Laplace source's output is its input through the transfer function in s of its LAPLACE attribute, for example 1/(1+s/6.28k).
SEE part.e part.g part.ftable part.zdomain
END

TOPIC part.nfi 6035
TITLE Function current source
KEYS NFI; function source; current formula
A function current source's current is the formula of its VALUE: an expression of time, voltages, currents and symbols.
SEE part.nfv part.g
END

TOPIC part.nfv 6037
TITLE Function voltage source
KEYS NFV; voltage formula
A function voltage source's voltage is the formula of its VALUE.
SEE part.nfi part.e
END

TOPIC part.table 6039 6040 6041 6042
TITLE Table sources
KEYS table source; TABLE
A table source maps its input to its output through the pairs of its TABLE attribute, in straight lines between them and flat beyond the ends.
SEE part.e part.laplace
END

TOPIC part.ftable 6043 6044 6045 6046
TITLE Frequency table sources
KEYS frequency table; FREQ
A frequency table source's response is given as magnitude and phase at listed frequencies.
SEE part.laplace
END

TOPIC part.blank 6047
TITLE Blank
KEYS blank
A blank part holds a text of its own on the drawing and nothing in the circuit.
SEE window.schematic
END

TOPIC part.gaasfet 6048
TITLE GaAsFET (B)
KEYS GaAsFET; B; MESFET
A gallium arsenide FET with drain, gate and source. In a SPICE text: Bname drain gate source model [area] [OFF] [IC=vds,vgs].
SEE part.njfet dot.model
END

TOPIC part.subckt 6049
TITLE Subcircuit (X)
KEYS subcircuit; X; SUBCKT
A subcircuit is a block of SPICE lines between .SUBCKT and .ENDS, called by an X line: Xname nodes... subcircuit-name [PARAMS: name=value ...].
SEE dot.subckt part.macro
END

TOPIC part.spicedep 6050 6051 6052 6053
TITLE SPICE dependent sources
KEYS GIofV; FIofI; EVofV; HVofI
The SPICE forms of the dependent sources, each given by its SPICE line in VALUE.
SEE part.e part.f part.g part.h
END

TOPIC part.dinput 6054
TITLE Digital input (N)
KEYS N; digital input; interface
A digital input converts the levels of a digital file into a voltage.
SEE part.doutput part.adc
END

TOPIC part.doutput 6055
TITLE Digital output (O)
KEYS O; digital output
A digital output converts a voltage into digital levels written to a file.
SEE part.dinput part.dac
END

TOPIC part.adc 6056
TITLE Analog to digital converter
KEYS ADC; converter
An analog to digital converter samples its input against its reference at each convert edge and drives its output bits.
SEE part.dac
END

TOPIC part.dac 6057
TITLE Digital to analog converter
KEYS DAC
A digital to analog converter drives its output to the reference times the number on its inputs.
SEE part.adc
END

TOPIC part.gate 6058
TITLE Digital gates
KEYS gate; AND; OR; NAND; NOR; XOR; inverter; buffer
Standard gates (BUF, INV, AND, NAND, OR, NOR, XOR, NXOR, AO, OA, AOI, OAI) and their arrays. Each has a timing model (UGATE) and an I/O model that sets its drive and loading. In a SPICE text: Uname AND(inputs) power ground in... out timing-model io-model.
SEE part.tristate part.flipflop dot.model
END

TOPIC part.tristate 6078
TITLE Tri-state gates
KEYS tri-state; BUF3; INV3
Tri-state gates have an enable input; with it low their output is in the Z state. Their timing model is UTGATE.
SEE part.gate
END

TOPIC part.flipflop 6094
TITLE Edge-triggered flip-flops
KEYS flip-flop; JKFF; DFF
JK and D flip-flops, triggered by a clock edge, with active-low preset and clear. Their timing model is UEFF.
SEE part.latch part.gate
END

TOPIC part.latch 6096
TITLE Gated flip-flops and latches
KEYS latch; SRFF; DLTCH
SR flip-flops and D latches, transparent while their gate is high. Their timing model is UGFF.
SEE part.flipflop
END

TOPIC part.pull 6098
TITLE Pull-up and pull-down resistors
KEYS pullup; pulldown
Digital resistors that pull a node to 1 or 0 with the strength of their I/O model.
SEE part.gate
END

TOPIC part.delayline 6100
TITLE Digital delay line
KEYS delay line; DLYLINE
A delay line passes its input to its output after the delay of its UDLY model.
SEE part.gate
END

TOPIC part.pld 6101
TITLE Programmable logic arrays
KEYS PLD; PLA; programmable logic
Programmable logic arrays take their program from a JEDEC file (FILE) or from DATA.
SEE part.gate
END

TOPIC part.rom 6113
TITLE ROM
KEYS ROM
A read-only memory whose contents are given by DATA.
SEE part.ram
END

TOPIC part.ram 6114
TITLE RAM
KEYS RAM
A random-access memory with read and write ports.
SEE part.rom
END

TOPIC part.vswitch 6115
TITLE Voltage-controlled switch (S)
KEYS S; voltage switch; VSWITCH
A switch whose resistance moves between RON and ROFF as the controlling voltage passes VON and VOFF. In a SPICE text: Sname out+ out- in+ in- model.
SEE part.iswitch part.switch
END

TOPIC part.iswitch 6116
TITLE Current-controlled switch (W)
KEYS W; current switch; ISWITCH
A switch controlled by the current through a voltage source. In a SPICE text: Wname out+ out- Vcontrol model.
SEE part.vswitch
END

TOPIC part.stim 6117
TITLE Digital stimulus
KEYS stimulus; STIM; stimulus command; clock; REPEAT; GOTO; LABEL
A stimulus (STIM1 and STIM4 in Component > Digital Primitives > Inputs and Outputs) drives its pins with the values its command gives, at the times the command gives.

FORMAT says how a value is written: one digit per character of a value, 1 for a binary character (one pin), 3 for an octal one (three pins), 4 for a hexadecimal one (four pins); the digits add up to the number of pins. STIM1 has FORMAT 1; STIM4 has 1111 (four binary characters) or 4 (one hexadecimal character). TIMESTEP is the length of a clock cycle, for times written in cycles (5C).

COMMAND holds the statements of the command, separated by blanks; the keywords are written in capitals. Type the command into COMMAND as it stands, or give COMMAND a name and write the command as a .define of that name in the circuit's text: the part's dialog shows that .define below its list, and what you write there goes into the text.

time value: from this time on the pins have this value. A time with a + before it (+500NS) counts from the statement before; a time without (1.5US) counts from the start of the run, or from the start of the present pass of a REPEAT loop. A value has one character per FORMAT digit: 0 or 1 (octal 0 to 7, hexadecimal 0 to 9 and A to F), X unknown, Z high impedance, R rising, F falling, ? a random bit; RND is a random value.

LABEL=name: names the statement that follows it.

time GOTO name n TIMES: at this time the statements from the label on run again, n more times; -1 TIMES repeats them for as long as the run lasts. The labelled statement then takes the time of the GOTO; its own time is not added again, so the GOTO's time is the last step of the loop.

time GOTO name UNTIL GT value (or GE, LT, LE): jumps back to the label until the present value is greater than (greater or equal, less than, less or equal) the value.

time INCR BY value, time DECR BY value: the present value counts up or down by the value.

REPEAT n TIMES ... ENDREPEAT, REPEAT FOREVER ... ENDREPEAT: the statements between run n times, or for as long as the run lasts.

Examples, each as it is typed into COMMAND. A clock of 1 MHz, 0 for its first 500 ns (STIM1):

0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT

The same clock with a label and a GOTO: after each 0 the GOTO comes 500 ns later, and the labelled 1 with it.

0NS 0 LABEL=START +500NS 1 +500NS 0 +500NS GOTO START -1 TIMES

Four pulses of 0.5 us, one every microsecond from 0.5 us on (GOTO 3 TIMES runs the loop four times):

0NS 0 LABEL=PULSE 0.5US 1 1US 0 1.5US GOTO PULSE 3 TIMES

A count from 0 to F, one step a microsecond (STIM4 with FORMAT 4):

0NS 0 LABEL=UP +1US INCR BY 1 +1US GOTO UP UNTIL GE F

In a SPICE text: Uname STIM(pins, format) power ground pin... io-model [TIMESTEP=time] command, for example U1 STIM(1,1) $G_DPWR $G_DGND CLK IO_STD 0NS 0 REPEAT FOREVER +500NS 1 +500NS 0 ENDREPEAT.
SEE part.fstim part.gate
END

TOPIC part.bidir 6118 6119
TITLE Bidirectional transfer gates
KEYS transfer gate; NBTG; PBTG
A bidirectional transfer gate connects its two pins while its gate enables it.
SEE part.gate
END

TOPIC part.logicexp 6120
TITLE Logic expression
KEYS LOGICEXP
A logic expression part computes its outputs from its inputs by the Boolean expressions of its LOGIC attribute.
SEE part.pindly part.gate
END

TOPIC part.pindly 6121
TITLE Pin delay
KEYS PINDLY
A pin delay part delays each of its signals by the rules of its PINDLY attribute.
SEE part.constraint
END

TOPIC part.constraint 6122
TITLE Constraint checker
KEYS CONSTRAINT; setup; hold
A constraint part checks setup, hold, width and frequency rules of its signals and reports the violations.
SEE part.pindly
END

TOPIC part.core 6123
TITLE Magnetic core
KEYS core; magnetic; Jiles-Atherton
A K part with a CORE model makes its inductors windings of a magnetic core with hysteresis.
SEE part.transformer
END

TOPIC part.fstim 6124
TITLE File stimulus
KEYS FSTIM; file stimulus
A file stimulus reads the digital patterns it drives from a stimulus file (FILE).
SEE part.stim
END

TOPIC part.led 6125
TITLE Digital LED
KEYS LED; digital LED
A digital LED lights while its input is 1 during a run.
SEE part.sevenseg
END

TOPIC part.sevenseg 6127
TITLE Seven segment display
KEYS seven segment
A seven segment display lights the segments whose inputs are 1 during a run.
SEE part.led
END

TOPIC part.dswitch 6128
TITLE Digital switch
KEYS digital switch
A digital switch drives its output 1 or 0; a click on it in a run turns it over.
SEE part.dstate
END

TOPIC part.astate 6129
TITLE Analog state
KEYS analog state
An analog state part sets the voltage of its node at the start of a run.
SEE part.dstate
END

TOPIC part.dstate 6130
TITLE Digital state
KEYS digital state
A digital state part sets the level of its node at the start of a run.
SEE part.astate
END

TOPIC part.zdomain 6131
TITLE Z transform sources
KEYS Z transform; sampled filter
A Z transform source filters its input through the transfer function in z of its attribute, clocked at its clock frequency.
SEE part.laplace
END

TOPIC part.samplehold 6132
TITLE Sample and hold
KEYS sample and hold; SAMPLE_AND_HOLD
A sample and hold source takes its input expression's value when its sample expression becomes true and holds it.
SEE part.nfv
END

TOPIC part.sport 6133
TITLE S-parameter part
KEYS S-parameter; S_PORT; Touchstone
An S-parameter part is a two-port given by the scattering parameters of its file.
SEE part.tline
END

; ---------------------------------------------------------------- dot commands
TOPIC dot.model 7000
TITLE .MODEL
KEYS .MODEL; MODEL; model statement
.MODEL name type ([parameter=value ...]) gives a model of the named type (D, NPN, PNP, NJF, PJF, NMOS, PMOS, GASFET, CORE, RES, CAP, IND, and the digital timing and I/O models). Parameters not given take their defaults. [LOT[/n]=tol] and [DEV[/n]=tol] after a value give its Monte Carlo tolerance.
SEE dot.lib window.attribute part.diode
END

TOPIC dot.dc 7001
TITLE .DC
KEYS .DC; DC
.DC [LIN|OCT|DEC] source start stop step [second sweep] sweeps a source, a temperature (TEMP) or a model parameter.
SEE analysis.dc
END

TOPIC dot.op 7002
TITLE .OP
KEYS .OP; OP; operating point
.OP writes the operating point into the numeric output.
SEE analysis.dc
END

TOPIC dot.nodeset 7003
TITLE .NODESET
KEYS .NODESET; NODESET
.NODESET V(node)=value ... gives starting guesses for the operating point.
SEE dot.ic
END

TOPIC dot.ac 7004
TITLE .AC
KEYS .AC; AC
.AC LIN|OCT|DEC points start stop sets an AC analysis.
SEE analysis.ac
END

TOPIC dot.noise 7005
TITLE .NOISE
KEYS .NOISE; NOISE
.NOISE V(output[,reference]) source [interval] computes the output noise and the input noise of an AC analysis.
SEE dot.ac
END

TOPIC dot.tran 7006
TITLE .TRAN
KEYS .TRAN; TRAN
.TRAN step stop [start [maximum step]] [UIC] sets a transient analysis; UIC starts from the initial conditions without an operating point.
SEE analysis.transient dot.ic
END

TOPIC dot.ic 7007
TITLE .IC
KEYS .IC; IC; initial conditions
.IC V(node)=value ... holds node voltages during the operating point and starts a transient with them.
SEE dot.nodeset dot.tran
END

TOPIC dot.print 7008
TITLE .PRINT
KEYS .PRINT; PRINT
.PRINT TRAN|AC|DC outputs... lists the values of the outputs in the numeric output.
SEE dot.plot window.numeric
END

TOPIC dot.options 7009
TITLE .OPTIONS
KEYS .OPTIONS; OPTIONS; .OPT
.OPTIONS name[=value] ... sets the simulation options of the circuit (RELTOL, ABSTOL, VNTOL, GMIN, ITL1 ...) over the global settings.
SEE menu.128.4
END

TOPIC dot.end 7010
TITLE .END
KEYS .END; END
.END ends the circuit; what follows it is not read.
SEE window.text
END

TOPIC dot.subckt 7011
TITLE .SUBCKT
KEYS .SUBCKT; SUBCKT
.SUBCKT name nodes... [PARAMS: name=default ...] begins a subcircuit, which .ENDS ends.
SEE dot.ends part.subckt
END

TOPIC dot.ends 7012
TITLE .ENDS
KEYS .ENDS; ENDS
.ENDS [name] ends a subcircuit definition.
SEE dot.subckt
END

TOPIC dot.temp 7013
TITLE .TEMP
KEYS .TEMP; TEMP; temperature
.TEMP value ... runs the analyses at each temperature listed.
SEE analysis.stepping
END

TOPIC dot.plot 7014
TITLE .PLOT
KEYS .PLOT; PLOT
.PLOT TRAN|AC|DC outputs... names curves to plot.
SEE dot.print
END

TOPIC dot.lib 7015
TITLE .LIB
KEYS .LIB; LIB; library
.LIB [file] makes the models and subcircuits of a library file available; without a file, NOM.LIB, the master library.
SEE dot.inc window.library
END

TOPIC dot.inc 7016
TITLE .INCLUDE
KEYS .INC; .INCLUDE; INCLUDE
.INCLUDE file reads the lines of a file in place of the statement.
SEE dot.lib
END

TOPIC dot.macro 7017
TITLE .MACRO
KEYS .MACRO; MACRO
.MACRO name expression... in a schematic text makes a macro circuit available by name.
SEE part.macro
END

TOPIC dot.param 7018
TITLE .PARAM
KEYS .PARAM; PARAM; parameter
.PARAM name=value ... defines symbols that values and expressions use.
SEE dot.define dot.func
END

TOPIC dot.define 7020
TITLE .DEFINE
KEYS .DEFINE; DEFINE; symbol
.DEFINE name text in a schematic text defines a symbol: each use of the name stands for the text.
SEE dot.param
END

TOPIC dot.parameters 7021
TITLE .PARAMETERS
KEYS .PARAMETERS; PARAMETERS
.PARAMETERS(name=default, ...) in a macro circuit declares the macro's parameters.
SEE part.macro
END

TOPIC dot.loadop 7022
TITLE .LOADOP
KEYS .LOADOP; LOADOP
.LOADOP starts the run from the operating point saved in a state file.
SEE dot.ic
END

TOPIC dot.tf 7023
TITLE .TF
KEYS .TF; TF; transfer function
.TF output source computes the small-signal gain and the input and output resistances.
SEE dot.sens
END

TOPIC dot.tie 7024
TITLE .TIE
KEYS .TIE; TIE
.TIE node node ... joins nodes by name.
SEE part.tie
END

TOPIC dot.help 7025
TITLE .HELP
KEYS .HELP; HELP
.HELP keyword "text" gives a help line for a keyword; macros use it for the help of their parameters.
SEE part.macro
END

TOPIC dot.sens 7027
TITLE .SENS
KEYS .SENS; SENS; sensitivity
.SENS output ... computes the sensitivity of DC outputs to every part value and model parameter.
SEE dot.tf
END

TOPIC dot.tr 7028
TITLE .TR
KEYS .TR; TR
.TR sets the time points at which a transient saves its state.
SEE dot.tran
END

TOPIC dot.func 7029
TITLE .FUNC
KEYS .FUNC; FUNC; function
.FUNC name(arguments) expression defines a function that values and expressions may call.
SEE dot.param
END

; ---------------------------------------------------------------- commands
; Commands whose string table holds no prompt.
CMD 1021 Shows the version, the memory installed, and for the last run its times, nodes, data points, parts and iterations.
CMD 11500 Sets which attributes of the selected parts are shown on the drawing.
CMD 12200 Adds a page to the circuit.
CMD 12201 Deletes pages of the circuit.
CMD 12506 Reads the file again, dropping the changes made since it was saved.
CMD 14570 Adds a performance plot window of the stepped runs.
CMD 14572 Deletes performance plot windows.
CMD 14600 Adds a 3D plot window of the stepped runs.
CMD 14602 Deletes 3D plot windows.
CMD 16066 Pauses the run; Run goes on from where it stopped.
CMD 16067 Runs the analysis with the limits shown.
CMD 16068 Stops the run.
CMD 16070 Opens the Analysis Limits dialog.
CMD 16500 Shows the values at the cursors as they move.
CMD 16501 Shows where the curves cross the cursor.
CMD 16502 Shows the value under the mouse as a tip.
CMD 17140 Shows the numeric output of the run.
CMD 17141 Brings the plot window forward.
CMD 17144 Adds a histogram of a performance function over the Monte Carlo cases.
CMD 17166 Deletes the tags and graphic objects of the plot.
CMD 17167 Scales the plots to the curves' values.
CMD 17181 Deletes histograms.
CMD 17184 Tags the left cursor's point with its X and Y.
CMD 17185 Tags the right cursor's point with its X and Y.
CMD 17186 Measures the horizontal distance between the cursors.
CMD 17187 Measures the vertical distance between the cursors.
CMD 17188 Moves both cursors together.
CMD 17189 Gives the curves of one plot the same Y scale.
CMD 17190 Moves a cursor to where a performance function finds its value.
CMD 17193 Keeps both cursors on the same branch of a stepped run.
CMD 17206 Copies what the window shows as a picture.
CMD 17207 Copies the boxed part of the circuit several times at a step.
CMD 17208 Copies the boxed part of the circuit mirrored.
CMD 17209 Turns the selection by 90 degrees.
CMD 17210 Mirrors the selection left to right.
CMD 17211 Mirrors the selection top to bottom.
CMD 17217 Finds the next place where the last Find text is.
CMD 17218 Finds a text and replaces it.
CMD 17219 Copies the selected box as a picture.
CMD 17221 Greyed: Windows metafiles cannot be made on this system. Copy the Entire Window to a Picture File... writes the window as a PNG picture, an SVG drawing or a PDF page.
CMD 17222 Writes the whole window to a picture file.
CMD 17223 Greyed: Windows metafiles cannot be made on this system. Copy the Entire Window to a Picture File... writes the window as a PNG picture, an SVG drawing or a PDF page.
CMD 17224 Makes the boxed part of the circuit a macro in a file of its own and puts one part of it in its place.
CMD 17268 Divides each curve by its value at the cursor.
CMD 17450 Sets the colours of the selection or the window.
CMD 17452 Sets the font of the selection or the window.
CMD 17501 Removes the window's splits.
CMD 17503 Splits the window side by side.
CMD 17504 Zooms in.
CMD 17505 Zooms out.
CMD 17507 Splits the window one above the other.
CMD 17541 Shows or hides the first component palette.
CMD 17542 Shows or hides the second component palette.
CMD 17543 Shows or hides the third component palette.
CMD 17544 Shows or hides the fourth component palette.
CMD 17545 Shows or hides the fifth component palette.
CMD 17546 Shows or hides the sixth component palette.
CMD 17547 Shows or hides the seventh component palette.
CMD 17548 Shows or hides the eighth component palette.
CMD 17549 Shows or hides the ninth component palette.
CMD 17579 Draws a horizontal tag between two points.
CMD 17580 Draws a vertical tag between two points.
CMD 17581 Tags a point with its X and Y.
CMD 17582 Lists the digital paths from the part clicked.
CMD 17583 Lists the digital paths between two parts clicked.
CMD 17632 Puts back the scales of the limits.
CMD 17669 Switches between the drawing and the text area.
CMD 17838 Plays the RF walkthrough.
CMD 18047 Adds a horizontal cursor.
CMD 18400 Marks each data point of the curves.
CMD 18401 Shows rulers in place of grids.
CMD 18402 Marks the curves with tokens.
CMD 18403 Shows the horizontal grid lines.
CMD 18404 Shows the vertical grid lines.
CMD 18405 Shows the minor grid lines of log scales.
CMD 18406 Shows the line of Y = 0.
CMD 18407 Marks the plot's origin with a plus.
CMD 18502 Makes a binary library of a SPICE text library.
CMD 18506 Writes the bill of materials of the circuit.
CMD 18511 Writes the circuit for a printed circuit board program.
CMD 18670 Moves the cursor to the next point the simulation computed.
CMD 18671 Moves the cursor to the next point between the computed ones.
CMD 18672 Moves the cursor to the next peak.
CMD 18673 Moves the cursor to the next valley.
CMD 18674 Moves the cursor to the highest point.
CMD 18675 Moves the cursor to the lowest point.
CMD 18676 Moves the cursor to the next point of inflection.
CMD 18677 Moves the cursor to the highest point of all branches.
CMD 18678 Moves the cursor to the lowest point of all branches.
CMD 18685 Moves the cursor to the bottom curve.
CMD 18686 Moves the cursor to the top curve.
CMD 18687 Labels each branch of the active curve with its stepped values.
CMD 40021 Marks the curves at a list of X values.

; ---------------------------------------------------------------- dialogs
; Titles of the dialogs that take their caption when they open.
DLG 1023 Message|A message of the program: its text, the buttons to answer it, and for some a box to stop the warning.
DLG 18099 Stepping page|What a page of the Stepping dialog steps: the part or symbol, the attribute or parameter, from, to and the step, linear or logarithmic or a list.
DLG 3103 Expand|A larger field to edit a long expression of the Analysis Limits dialog.
DLG 218 Variables|The list of one kind of variable from the variables menu of the limits; choose one to put it at the caret.
DLG 3100 Text|A text the program asks for.
DLG 3105 Value|A value the program asks for.
DLG 12201 Select|A list to choose from, such as windows or curves.
DLG 16086 Select Variables|The quantities a probe click on a digital part, a macro or a subcircuit offers for the vertical kind: its pins with their nodes, the nodes inside it and the parts inside it. Choose one or several; each becomes a curve.
DLG 16089 Select Variables|The pin quantities of a part clicked in a SPICE text in Probe mode, for the vertical kind (VBE, VCE ... for a voltage). Choose one or several; each becomes a curve.
DLG 15800 Power|The powers or energies a probe click offers: of the part clicked (stored, dissipated) or, off the parts, the circuit's totals. Choose one or several; each becomes a curve.
DLG 3001 Attributes|The attribute dialog of a part.
DLG 17810 Help|The help viewer: the contents, the index or the search results on the left, the page on the right with its related pages under it. Back returns to the page before.
)KVH";

}  // namespace kv
