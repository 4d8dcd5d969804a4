#pragma once
// The alignment session of the main grid and the ClustalW settings: built whole in memory and put
// in place of the file atomically (see MAlignSessionFormat.h for the layout and the reading).

#include <string>

#include "ui/alignment/MAlignGrid.h"
#include "ui/alignment/MAlignSessionFormat.h"

namespace orva {

class TCustomClustalW;
class TRuntimeProgress;

TClustalWSessionSettings ClustalWSessionSettingsOf(const TCustomClustalW& clustal);
void ApplyClustalWSessionSettings(const TClustalWSessionSettings& settings, TCustomClustalW& clustal);

// The bytes of a session of Grid and ClustalW, checksum included; empty when Progress's stop was
// requested (Cancelled set).
std::string BuildAlignSession(const TAlignGrid& grid, const TClustalWSessionSettings& clustal,
                              TRuntimeProgress* progress, bool& cancelled, int intervalMs = 500);
// Builds the session and puts it in place of FileName as a whole: false (nothing written) when
// cancelled; a failure raises EOrvaError with the reason, the old file left as it was. Grid's
// Modified is cleared only once the file is in place.
bool SaveAlignSessionFile(const std::string& fileName, TAlignGrid& grid, const TClustalWSessionSettings& clustal,
                          TRuntimeProgress* progress, int intervalMs = 500);

}  // namespace orva
