// Main menu and the accelerator tables of the application and its windows.
namespace kv {

// Holds one raw string with the menus 128, 910 and 902 and the accelerator tables, which tie keys
// to the same kind of command ids. The key named after `\t` in a menu item is only label text: it
// works through an accelerator line, so `&New...\tCtrl+N` with id 11400 needs the `Ctrl+N 11400`
// of table 507, and the two must be changed together. A key can mean different commands in
// different tables: Ctrl+R is 17209 in table 505 and 17185 in 503. Being raw, the string keeps
// `\t` as two characters, which the parser turns into a tab.
extern const char kMainResources[];
const char kMainResources[] = R"KVR(
; ---------------------------------------------------------------- main menu
MENU 128
  POPUP "&File"
    ITEM 11400 "&New...\tCtrl+N"
    ITEM 57601 "&Open...\tCtrl+O"
    ITEM 57602 "&Close\tCtrl+F4"
    SEPARATOR
    ITEM 57603 "&Save\tCtrl+S"
    ITEM 57604 "Save &As..."
    ITEM 12506 "&Revert"
    SEPARATOR
    ITEM 11100 "Paths..."
    POPUP "&Translate"
      ITEM 19600 "Schematic to &SPICE Text File..."
      ITEM 18503 "KV7 Schematic to KV5 Version &1 Schematic File..."
      ITEM 18504 "KV7 Schematic to KV5 Version &2 Schematic File..."
      ITEM 18505 "KV7 Schematic to KV6 Schematic File..."
      ITEM 18511 "Schematic to Printed Circuit Board..."
      SEPARATOR
      ITEM 18502 "SPICE Text File to Binary &Library..."
      ITEM 18500 "Binary Library to SPICE &Text File..."
    END
    ITEM 18506 "Bill of Materials..."
    ITEM 17106 "Load &MC File..."
    SEPARATOR
    ITEM 57609 "Print Pre&view..."
    ITEM 57607 "&Print...\tCtrl+P"
    ITEM 57606 "Pr&int Setup..."
    SEPARATOR
    ITEM 12513 "E&xit\tAlt+F4"
  END
  POPUP "&Edit"
    ITEM 57643 "&Undo\tCtrl+Z"
    ITEM 57644 "&Redo\tCtrl+Y"
    SEPARATOR
    ITEM 57635 "Cu&t\tCtrl+X"
    ITEM 57634 "&Copy\tCtrl+C"
    ITEM 57637 "&Paste\tCtrl+V"
    ITEM 57632 "Cl&ear\tDel"
    ITEM 57642 "Select &All\tCtrl+A"
    SEPARATOR
    POPUP "Copy to Clipboard"
      ITEM 17206 "Copy the Visible Portion of Window in BMP Format"
      ITEM 17219 "Copy the Select Box Part in BMP Format"
      ITEM 17223 "Copy the Entire Window in EMF Format"
      ITEM 17221 "Copy the Entire Window in WMF Format"
      ITEM 17222 "Copy the Entire Window to a Picture File..."
    END
    ITEM 17597 "Bring to Front"
    ITEM 17598 "Send to Back"
    SEPARATOR
    ITEM 12200 "Add Page"
    ITEM 12201 "Delete Page..."
    ITEM 17215 "Cl&ear Cut Wire\tCtrl+Del"
    POPUP "Change"
      ITEM 17454 "&Rename Components"
      ITEM 17455 "Rename &Defines"
      ITEM 17456 "Reset Node Positions"
      SEPARATOR
      ITEM 17450 "C&olor..."
      ITEM 17452 "&Font..."
      ITEM 11500 "&Attributes..."
      ITEM 15678 "&Properties...\tF10"
    END
    POPUP "&Box"
      ITEM 17207 "&Step Box..."
      ITEM 17208 "&Mirror Box..."
      ITEM 17209 "&Rotate\tCtrl+R"
      ITEM 17210 "Flip &X"
      ITEM 17211 "Flip &Y"
      ITEM 17224 "Make Macro...\tCtrl+M"
    END
    ITEM 17317 "Go To Flag..."
    ITEM 12913 "Refresh Models..."
    SEPARATOR
    ITEM 17213 "&Find...\tCtrl+F"
    ITEM 17217 "Repeat &Last Find\tF3"
    ITEM 17218 "&Replace..."
  END
  POPUP "&Component"
    ITEM 17308 "Find Component\tCtrl+Shift+F"
  END
  POPUP "&Windows"
    ITEM 57650 "&Cascade\tShift+F5"
    ITEM 57651 "Tile &Horizontal"
    ITEM 57652 "&Tile Vertical\tShift+F4"
    ITEM 17305 "Maximize"
    ITEM 17304 "Overlap"
    SEPARATOR
    ITEM 17669 "Toggle Drawing/Text\tCtrl+G"
    ITEM 17507 "Split Horizontal"
    ITEM 17503 "Split Vertical"
    ITEM 17501 "&Remove Splits"
    ITEM 17504 "Zoom-In\tCtrl+Num+"
    ITEM 17505 "Zoom-Out\tCtrl+Num-"
    SEPARATOR
    ITEM 17330 "Calculator..."
    ITEM 17306 "Component Editor..."
    ITEM 17309 "&Shape Editor..."
    ITEM 20498 "&Package Editor..."
    ITEM 17502 "Model Program..."
    ITEM 17313 "Check Model Library Parameters"
    ITEM 18411 "&User Definitions"
    SEPARATOR
    POPUP "&3D Windows"
      ITEM 14600 "&Add 3D Window..."
      ITEM 14602 "&Delete 3D Window..."
    END
    POPUP "&Performance Windows"
      ITEM 14570 "&Add Performance Window..."
      ITEM 14572 "&Delete Performance Window..."
    END
    POPUP "&Monte Carlo Windows"
      ITEM 17144 "&Add Histogram..."
      ITEM 17181 "&Delete Histograms..."
    END
  END
  POPUP "&Options"
    ITEM 18431 "Main &Tool Bar\tCtrl+0"
    ITEM 17302 "Default Main &Tool Bar"
    ITEM 18432 "&Status Bar"
    POPUP "Component Palettes"
      ITEM 17541 "&1:\tCtrl+1"
      ITEM 17542 "&2:\tCtrl+2"
      ITEM 17543 "&3:\tCtrl+3"
      ITEM 17544 "&4:\tCtrl+4"
      ITEM 17545 "&5:\tCtrl+5"
      ITEM 17546 "&6:\tCtrl+6"
      ITEM 17547 "&7:\tCtrl+7"
      ITEM 17548 "&8:\tCtrl+8"
      ITEM 17549 "&9:\tCtrl+9"
    END
    SEPARATOR
    POPUP "&Mode"
      ITEM 17561 "&Select\tCtrl+E"
      ITEM 17562 "&Component\tCtrl+D"
      ITEM 17563 "&Text\tCtrl+T"
      ITEM 17564 "&Wire\tCtrl+W"
      ITEM 17565 "&WireD"
      ITEM 17576 "&Flag"
      ITEM 17578 "&Info\tCtrl+I"
      ITEM 17567 "&Help\tCtrl+H"
      SEPARATOR
      ITEM 17568 "&Line"
      ITEM 17569 "&Ellipse"
      ITEM 17570 "&Rectangle"
      ITEM 17571 "&Diamond"
      ITEM 17572 "&Arc"
      ITEM 17575 "&Pie"
      ITEM 17586 "&Polygon"
      ITEM 17585 "Picture"
      SEPARATOR
      ITEM 17573 "Scale\tF7"
      ITEM 17574 "Cursor\tF8"
      ITEM 17579 "Horizontal Tag"
      ITEM 17580 "Vertical Tag"
      ITEM 17581 "Point Tag"
      ITEM 17582 "Point to End Paths"
      ITEM 17583 "Point to Point Paths"
    END
    POPUP "&View"
      ITEM 17400 "Attribute Text"
      ITEM 17402 "Grid Text"
      ITEM 17403 "Node Numbers"
      ITEM 17404 "Node Voltages / States"
      ITEM 17405 "Pin Connections"
      ITEM 17406 "Border"
      ITEM 17407 "Title"
      ITEM 17408 "Cross-hair Cursor"
      ITEM 17409 "Grid"
      SEPARATOR
      ITEM 220 "Power"
      ITEM 219 "Current"
      ITEM 222 "Condition"
    END
    ITEM 17453 "&Show All Paths"
    SEPARATOR
    ITEM 18410 "&Preferences...\tCtrl+Shift+P"
    ITEM 18419 "&Default Properties For New Circuits..."
    ITEM 18408 "&Global Settings...\tCtrl+Shift+G"
    ITEM 20600 "Model Parameter Limits Editor"
  END
  POPUP "&Analysis"
    ITEM 17600 "&Transient...\tAlt+1"
    ITEM 17601 "&AC...\tAlt+2"
    ITEM 17602 "&DC...\tAlt+3"
    ITEM 17607 "D&ynamic DC\tAlt+4"
    ITEM 17230 "Transfer &Function...\tAlt+5"
    ITEM 17250 "&Sensitivity...\tAlt+6"
    SEPARATOR
    ITEM 17603 "Probe Transient...\tCtrl+Alt+1"
    ITEM 17604 "Probe AC...\tCtrl+Alt+2"
    ITEM 17605 "Probe DC...\tCtrl+Alt+3"
  END
  POPUP "&Design"
    ITEM 16100 "&Active Filters..."
    ITEM 16470 "&Passive Filters..."
  END
  POPUP "&Help"
    ITEM 17800 "&Contents\tF1"
    ITEM 17801 "&Search for Help On..."
    ITEM 17802 "&Product Support"
    SEPARATOR
    ITEM 17803 "Tip of the Day..."
    ITEM 1021 "Statistics...\tAlt+Z"
    POPUP "&Demos"
      ITEM 17820 "General Demo"
      ITEM 17838 "RF Demo"
    END
    SEPARATOR
    ITEM 17804 "&About Kirvane..."
  END
END

; ---------------------------------------------------------------- accelerators
; the main frame's own table (MDI keys)
; the analysis menu of the plot window (its title names the analysis)
MENU 910
  ITEM 16067 "&Run\tF2"
  ITEM 16066 "&Pause"
  ITEM 16068 "&Stop"
  SEPARATOR
  ITEM 16070 "&Limits...\tF9"
  ITEM 18100 "&Stepping...\tF11"
  ITEM 18899 "&Optimize...\tCtrl+F11"
  ITEM 5400 "State &Variables Editor...\tF12"
  ITEM 17141 "Analysis Window\tF4"
  ITEM 17140 "&Numeric Output\tF5"
  ITEM 17142 "&DSP Parameters..."
  ITEM 18700 "R&educe Data Points..."
  SEPARATOR
  ITEM 17176 "Watch\tCtrl+W"
  ITEM 17179 "Breakpoints...\tAlt+F9"
  ITEM 17177 "Animate Options..."
END
; the Scope menu of the plot window
MENU 902
  ITEM 17167 "&Auto Scale\tF6"
  ITEM 17632 "Restore Limit Scales\tCtrl+Home"
  ITEM 17504 "Zoom-In\tCtrl+Num+"
  ITEM 17505 "Zoom-Out\tCtrl+Num-"
  SEPARATOR
  ITEM 18400 "&Data Points"
  ITEM 18401 "&Ruler"
  ITEM 18402 "&Tokens"
  ITEM 18403 "&Horizontal Axis Grids"
  ITEM 18404 "&Vertical Axis Grids"
  ITEM 18405 "&Minor Log Grids"
  ITEM 18406 "&Baseline"
  ITEM 18407 "Plus Mark"
  ITEM 17189 "Same Y Scales"
  ITEM 24101 "Th&umb Nail Plot"
  ITEM 18687 "Lab&el Branches"
  ITEM 40021 "Label Time P&oints"
  SEPARATOR
  POPUP "&Cursor Functions"
    ITEM 18670 "Next Simulation Data Point"
    ITEM 18671 "Next Interpolated Data Point"
    ITEM 18672 "Peak"
    ITEM 18673 "Valley"
    ITEM 18674 "High"
    ITEM 18675 "Low"
    ITEM 18676 "Inflection"
    ITEM 18677 "Global High"
    ITEM 18678 "Global Low"
    ITEM 18686 "Top\tAlt+Home"
    ITEM 18685 "Bottom\tAlt+End"
  END
  ITEM 17182 "Go to &X...\tShift+Ctrl+X"
  ITEM 17183 "Go to &Y...\tShift+Ctrl+Y"
  ITEM 17190 "Go to &Performance..."
  ITEM 17194 "Go to &Branch..."
  ITEM 17184 "Tag &Left Cursor\tCtrl+L"
  ITEM 17185 "Tag &Right Cursor\tCtrl+R"
  ITEM 17186 "Tag &Horizontal\tShift+Ctrl+H"
  ITEM 17187 "Tag &Vertical\tShift+Ctrl+V"
  ITEM 17166 "Delete All Objects"
  ITEM 17188 "Align Cursors"
  ITEM 17193 "Keep Cursors on Same Branch"
  ITEM 17268 "&Normalize At Cursor\tCtrl+N"
  ITEM 18047 "Horizontal &Cursor"
  POPUP "&Trackers"
    ITEM 16500 "&Cursor\tCtrl+Shift+C"
    ITEM 16501 "&Intercept\tCtrl+I"
    ITEM 16502 "&Mouse\tCtrl+M"
  END
END
ACCELERATORS 128
  Ctrl+F4       57602
  Ctrl+F6       57653
END
; always, even under a modal dialog
ACCELERATORS 515
  Ctrl+Shift+W  1022
END
; no analysis current
ACCELERATORS 507
  Alt+1         17600
  Alt+2         17601
  Alt+3         17602
  Alt+4         17607
  Alt+5         17230
  Alt+6         17250
  Ctrl+Alt+1    17603
  Ctrl+Alt+2    17604
  Ctrl+Alt+3    17605
  Ctrl+1        17541
  Ctrl+2        17542
  Ctrl+3        17543
  Ctrl+4        17544
  Ctrl+5        17545
  Ctrl+6        17546
  Ctrl+7        17547
  Ctrl+8        17548
  Ctrl+9        17549
  Ctrl+N        11400
END
; an analysis current
ACCELERATORS 506
  F4            17141
  F5            17140
  Ctrl+Space    16069
  F9            16070
  Ctrl+F9       16002
  Alt+F9        17179
  Ctrl+W        17176
  F11           18100
  F12           5400
  Ctrl+F11      18899
END
; general
ACCELERATORS 500
  F1            17800
  Alt+F1        17805
  F2            16067
  F3            17216
  Shift+F4      57652
  Shift+F5      57650
  Ctrl+Shift+F  17308
  Alt+Z         1021
  Ctrl+Shift+P  18410
  Ctrl+Shift+G  18408
  Ctrl+O        57601
  Ctrl+F        17213
  Ctrl+0        18431
END
; every drawing view
ACCELERATORS 514
  Ctrl+P        57607
  Ctrl+S        57603
  Ctrl+Num+     17504
  Ctrl+Num-     17505
  F10           15678
END
; editing keys of analysis views, circuit view and text editor
ACCELERATORS 504
  Ctrl+C        57634
  Ctrl+Insert   57634
  Ctrl+V        57637
  Shift+Insert  57637
  Alt+Backspace 57643
  Ctrl+Z        57643
  Delete        57632
  Shift+Delete  57635
  Ctrl+X        57635
  Ctrl+Y        57644
END
; the schematic view
ACCELERATORS 505
  Ctrl+Home     17632
  Ctrl+End      17633
  Ctrl+PageUp   17638
  Ctrl+PageDown 17639
  PageUp        17640
  PageDown      17641
  Alt+PageUp    17642
  Alt+PageDown  17643
  Up            762
  Down          763
  Ctrl+Left     17634
  Ctrl+Right    17635
  Ctrl+Up       17636
  Ctrl+Down     17637
  Ctrl+Delete   17215
  Ctrl+A        57642
  Ctrl+B        17670
  Ctrl+D        17562
  Ctrl+E        17561
  Ctrl+G        17669
  Ctrl+H        17567
  Ctrl+I        17578
  Ctrl+M        17224
  Ctrl+R        17209
  Ctrl+Shift+R  19710
  Ctrl+T        17563
  Ctrl+W        17564
  Ctrl+Alt+S    18508
  Space         17672
END
; the schematic's text area
ACCELERATORS 517
  Ctrl+PageUp   17638
  Ctrl+PageDown 17639
  Ctrl+B        17670
  Ctrl+G        17669
  Ctrl+H        17567
END
; the analysis plot
ACCELERATORS 503
  Left          760
  Right         761
  Up            762
  Down          763
  Shift+Left    764
  Shift+Right   765
  Shift+Up      766
  Shift+Down    767
  Shift+Tab     768
  Tab           769
  Ctrl+Left     17634
  Ctrl+Right    17635
  Ctrl+Up       17636
  Ctrl+Down     17637
  Ctrl+Home     17632
  F6            17167
  Alt+End       18685
  Alt+Home      18686
  Ctrl+Shift+C  16500
  Ctrl+I        16501
  Ctrl+M        16502
  Ctrl+N        17268
  Ctrl+L        17184
  Ctrl+R        17185
  Ctrl+Shift+H  17186
  Ctrl+Shift+V  17187
  Ctrl+Shift+X  17182
  Ctrl+Shift+Y  17183
END
; the Monte Carlo histogram view
ACCELERATORS 510
  Space         17672
  Ctrl+A        57642
  Ctrl+E        17561
  Ctrl+T        17563
END
; analysis views
ACCELERATORS 519
  F7            17573
  F8            17574
END
; text editor window
ACCELERATORS 501
  Ctrl+A        57642
  Ctrl+D        3804
  Ctrl+L        3802
  Ctrl+U        3801
  Ctrl+]        3805
END
; Analysis Limits dialog
ACCELERATORS 509
  Alt+R         17124
  Alt+S         17125
  F10           15678
END
; component editor
ACCELERATORS 518
  Ctrl+Num-     12333
  Ctrl+Num+     12334
  Ctrl+O        12340
  Ctrl+N        12341
END
; dialogs that the Run key closes
ACCELERATORS 520
  F2            16067
END
)KVR";

}  // namespace kv
