#pragma once
// Every action of the tree explorer, in creation order: X(Name, Caption, Hint, Shortcut, Kind).
// Shortcut is a standard key (Save, Copy, Print, Find) or None; Kind is Plain, Check (a check
// mark), Style (one of the exclusive tree-style marks), AncMode (one of the exclusive
// ancestral-state display modes) or Tool (a pointer tool, checked while armed). Pictures come
// from the window's image table by action name.

#define ORVA_TREE_ACTIONS(X)                                                                          \
  /* File */                                                                                          \
  X(ActionSaveSession, "&Save Current Session", "", Save, Plain)              \
  X(ActionExportCurrentTree, "Export Current Tree (&Newick)", "", None, Plain)                        \
  X(ActionExportCurrentTreeClock, "Export &Timetree (Tabular)", "", None, Plain)                      \
  X(ActionExportTimetreeNexus, "Export Timetree (Ne&xus)", "", None, Plain)                           \
  X(ActionExportAllTrees, "Export A&ll Trees (Newick)", "", None, Plain)                              \
  X(ActionExportCurrentTreeCalibrations, "Export &Calibrations", "", None, Plain)                     \
  X(ActionExportAnalysisSummary, "Export Anal&ysis Summary", "", None, Plain)                         \
  X(ActionExportPartitionList, "Exp&ort Partition List", "", None, Plain)                             \
  X(ActionExportTreeTabular, "&Write Tree in a Table Format", "", None, Plain)                        \
  X(ActionExportGpNames, "&Export Group Names", "", None, Plain)                                      \
  X(ActionImportGpNames, "&Import Group Names", "", None, Plain)                                      \
  X(ActionInfo, "Show In&fo", "", None, Check)                                                        \
  X(ActionPrint, "&Print", "", Print, Plain)                                                          \
  X(ActionPrintSmall, "Print in a S&heet", "", None, Plain)                                           \
  X(ActionPrinterSetup, "Printer Set&up...", "", None, Plain)                                         \
  X(ActionQuit, "&Quit Tree Explorer", "", None, Plain)                                               \
  /* Search */                                                                                        \
  X(ActionFindTaxaName, "&Find Taxa Name", "", Find, Plain)                                           \
  X(ActionSearchGeneDups, "&Gene Duplication/Speciation Events", "", None, Plain)                     \
  /* Image */                                                                                         \
  X(ActionCopy, "&Copy to Clipboard", "", Copy, Plain)                                                \
  X(ActionSaveImageToBmp, "Save as BMP file", "", None, Plain)                                        \
  X(ActionSaveImageToPdf, "Save as PDF file", "", None, Plain)                                        \
  X(ActionSaveImageToPng, "Save as PNG file", "", None, Plain)                                        \
  X(ActionSaveImageToSvg, "Save as SVG file", "", None, Plain)                                        \
  X(ActionSaveImageToTIFF, "Save as &TIFF File", "", None, Plain)                                     \
  X(ActionLoadImages, "&Load Taxon Images from a Folder", "", None, Plain)                            \
  /* Subtree */                                                                                       \
  X(ActionRootOnBranch, "&Root", "", None, Tool)                                                      \
  X(ActionFlip, "&Flip", "", None, Tool)                                                              \
  X(ActionSwap, "&Swap", "", None, Tool)                                                              \
  X(ActionCompress, "&Compress/Expand", "", None, Tool)                                               \
  X(ActionSubtreeOption, "Selected S&ubtree", "Set formatting options for the selected subtree", None, Plain) \
  X(ActionDisplaySeparately, "Display in a &Window", "", None, Tool)                                  \
  /* View */                                                                                          \
  X(ActionTopology, "&Topology Only", "", None, Check)                                                \
  X(ActionHideOverlappingTaxa, "&Hide Overlapping Taxa", "", None, Check)                             \
  X(ActionRootOnMidpoint, "Root on &Midpoint", "", None, Check)                                       \
  X(ActionBalancedTree, "For &Balanced Shape", "", None, Check)                                       \
  X(ActionInputOrderTree, "By &Input Order", "", None, Check)                                         \
  X(ActionRectangular, "&Rectangular", "", None, Style)                                               \
  X(ActionSlanted, "&Straight", "", None, Style)                                                      \
  X(ActionCurved, "&Curved", "", None, Style)                                                         \
  X(ActionRadial, "R&adiation", "", None, Style)                                                      \
  X(ActionCircular, "&Circle", "", None, Style)                                                       \
  X(DisplayTaxaNamesAction, "Taxa &Names", "", None, Check)                                           \
  X(ActionMarkerDisplay, "Taxon &Marker", "", None, Check)                                            \
  X(ActionDisplaySpeciesNames, "S&pecies Names", "", None, Check)                                     \
  X(ActionBranchInfoDisplay, "&Stats/Frequency", "", None, Check)                                     \
  X(ActionDataCoverageDisplay, "&Data Coverage", "", None, Check)                                     \
  X(ActionBranchLengthDisplay, "&Branch Lengths", "", None, Check)                                    \
  X(ActionNodeIdsDisplay, "Node &IDs", "", None, Check)                                               \
  X(ActionDisplayGeneDupMarkers, "&Gene Duplication Markers", "", None, Check)                        \
  X(ActionDisplaySpeciationMarkers, "S&peciation Markers", "", None, Check)                           \
  X(ActionDisplayDivergenceTimes, "Divergence &Times", "", None, Check)                               \
  X(ToggleTimescaleAction, "&Timescale", "", None, Check)                                             \
  X(ActionScaleBarDisplay, "Scale &Bar", "", None, Check)                                             \
  X(ActionTaxonFont, "&Taxon Name", "", None, Plain)                                                  \
  X(ActionBranchInfoFont, "&Branch Information", "", None, Plain)                                     \
  X(ActionScaleBarFont, "&Scale Bar", "", None, Plain)                                                \
  X(ActionAncStateFont, "&Ancestral State", "", None, Plain)                                          \
  X(ActionFormattingTools, "&Options", "Display the tree formatting tools", None, Plain)              \
  /* Compute */                                                                                       \
  X(ActionCondensed, "&Condensed Tree", "", None, Check)                                              \
  X(ActionConsensus, "Con&sensus Tree", "", None, Check)                                              \
  X(ActionReltime, "&Timetree", "", None, Check)                                                      \
  X(ActionRecalibrateTimetree, "&Recalibrate Timetree", "", None, Plain)                              \
  X(ActionLaunchGeneDupsSearch, "&Find Gene Duplications", "", None, Plain)                           \
  /* Ancestors */                                                                                     \
  X(ActionAncStateShowAll, "Show &All", "", None, AncMode)                                            \
  X(ActionAncStateShowMost, "Show &Most Probable", "", None, AncMode)                                 \
  X(ActionAncStateHideAmbiguous, "&Hide Ambiguous", "", None, AncMode)                                \
  X(ActionAncStateShowNone, "&None", "", None, AncMode)                                               \
  X(ActionAncStateExtended, "&Extended Character Format", "", None, AncMode)                          \
  X(ActionActStateExportMostProbableSequence, "Export most &probable sequences", "", None, Plain)     \
  X(ActionActStateExportCurrentSite, "Export current &site ancestors", "", None, Plain)               \
  X(ActionAncStateExportAllSites, "Export A&ll Site Ancestors", "", None, Plain)                      \
  X(ActionActStateExportChangesList, "Export &changes list", "", None, Plain)                         \
  X(ActionActStateExportMostProbableSequenceCurrentNode, "Export most probable sequence for currently selected node", "", None, Plain) \
  X(ActionAncStateExportPredictLivingSequence, "Predict Living Sequence", "", None, Plain)            \
  X(ActionAncStateExportTextExport, "&Detailed text export", "", None, Plain)                         \
  /* Caption */                                                                                       \
  X(CaptionCopyToClipboardAction, "&Copy to Clipboard", "", None, Plain)                              \
  X(CaptionPrintAction, "&Print Caption", "Print the current caption", None, Plain)               \
  X(CaptionSaveToTextAction, "&Save to Text File", "", None, Plain)                                   \
  X(CaptionZoomInAction, "Zoom &In", "", None, Plain)                                                 \
  X(CaptionZoomOutAction, "Zoom &Out", "", None, Plain)                                               \
  X(CaptionShowInNewWindowAction, "Show in &New Window", "", None, Check)                             \
  X(CaptionDockInTEAction, "Show in &Tree Explorer", "", None, Check)                                 \
  X(CaptionHideAction, "&Hide Caption", "", None, Plain)                                              \
  /* tool bars only */                                                                                \
  X(ActionPoint, "&Pointer", "", None, Tool)                                                          \
  X(ActionRootByOutgroup, "Root on Outgroup", "", None, Plain)                                        \
  X(ActionAutoSize, "&Auto Size", "", None, Plain)                                                    \
  X(ActionResize, "&Resize", "", None, Plain)                                                         \
  X(ActionDisplayErrorBars, "Node Height Error Bars", "", None, Check)                                \
  X(ActionAddCalibration, "&Calibrate the Selected Node", "", None, Plain)                            \
  X(ActionTimesFont, "&Divergence Times", "", None, Plain)                                            \
  /* no menu item */                                                                                  \
  X(ActionLinearized, "&Linearized", "", None, Check)                                            \
  X(ActionMLLinearized, "Linearized by &Likelihood", "", None, Plain)                                        \
  X(RootTreeFinishedAction, "&Finished", "", None, Plain)                                             \
  X(ActionBLenFont, "&Branch Lengths Font", "", None, Plain)                                                \
  X(DebugAction, "&Debug", "", None, Plain)
