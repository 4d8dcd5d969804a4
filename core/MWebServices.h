#pragma once
// The web roots of the public services the browser window queries: the BLAST service and the
// sequence databank. Settings of the program, with the services' public https addresses as their
// defaults; the link file's defaults are built from them.

#include <string>

namespace orva {

inline constexpr const char* kDefaultBlastWebRoot = "https://blast.ncbi.nlm.nih.gov";
inline constexpr const char* kDefaultDatabankWebRoot = "https://www.ncbi.nlm.nih.gov";

std::string BlastWebRoot();
std::string DatabankWebRoot();

}  // namespace orva
