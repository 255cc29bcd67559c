// The MOSFET decks the peer comparisons sweep, for every level: an output
// family and a transfer family of four devices each. Every drain current
// (through its zero-volt source) is read as a voltage of 1 V per mA.
#pragma once

// Four drains at one swept voltage VDS, each with its own gate voltage
// (sign "-" for p-channel devices) and the bulk at `bulk`.
#define MOS_ID_VDS_FAMILY(model, sign, bulk, geometry, vg1, vg2, vg3, vg4)                        \
  "VDS vds 0 DC 0\nVB b 0 DC " bulk "\n"                                                          \
  "VG1 g1 0 DC " sign vg1 "\nVG2 g2 0 DC " sign vg2 "\nVG3 g3 0 DC " sign vg3 "\nVG4 g4 0 DC " sign \
  vg4 "\nVD1 vds d1 DC 0\nVD2 vds d2 DC 0\nVD3 vds d3 DC 0\nVD4 vds d4 DC 0\n"                     \
  "M1 d1 g1 0 b " model " " geometry "\nM2 d2 g2 0 b " model " " geometry "\n"                    \
  "M3 d3 g3 0 b " model " " geometry "\nM4 d4 g4 0 b " model " " geometry "\n"                    \
  "H1 i1 0 VD1 1k\nH2 i2 0 VD2 1k\nH3 i3 0 VD3 1k\nH4 i4 0 VD4 1k\n"

// Transfer curves over the swept gate voltage VGS at a low and a high drain
// voltage, with the bulk at the source and at `bulk`.
#define MOS_ID_VGS_FAMILY(model, sign, bulk, geometry, vdLow, vdHigh)                       \
  "VGS g 0 DC 0\nVB b 0 DC " bulk "\nVDL dl 0 DC " sign vdLow "\nVDH dh 0 DC " sign vdHigh  \
  "\nVD1 dl d1 DC 0\nVD2 dh d2 DC 0\nVD3 dl d3 DC 0\nVD4 dh d4 DC 0\n"                      \
  "M1 d1 g 0 0 " model " " geometry "\nM2 d2 g 0 0 " model " " geometry "\n"                \
  "M3 d3 g 0 b " model " " geometry "\nM4 d4 g 0 b " model " " geometry "\n"                \
  "H1 i1 0 VD1 1k\nH2 i2 0 VD2 1k\nH3 i3 0 VD3 1k\nH4 i4 0 VD4 1k\n"
