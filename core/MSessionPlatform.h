#pragma once
// Platform codes recorded in the binary session files, the compatibility test that readers run on
// them, and the CRC-32 that alignment sessions carry.

#include <cstddef>
#include <cstdint>
#include <string>

namespace orva {

// Codes stored in session files.
inline constexpr int32_t kPlatformWindows32 = 1;
inline constexpr int32_t kPlatformWindows64 = 2;
inline constexpr int32_t kPlatformMacOS32 = 3;
inline constexpr int32_t kPlatformMacOS64 = 4;
inline constexpr int32_t kPlatformLinux32 = 5;
inline constexpr int32_t kPlatformLinux64 = 6;
inline constexpr int32_t kPlatformUnknown = 7;
// What this program writes. Files of code 1 share its layout and are read as well.
inline constexpr int32_t kThisSessionPlatform = kPlatformLinux64;

// "Windows 32-bit" ... "Unknown OS"; empty for a code outside the table.
std::string PlatformCodeToOSName(int32_t code);
// True for codes 1 and 6. Otherwise false, and Message says which system wrote the file.
bool IsCompatibleSessionPlatform(int32_t storedCode, std::string& message);

// Feeds Length bytes into the running CRC-32 (IEEE 802.3, reflected $EDB88320) without an initial
// or final inversion: callers start at $FFFFFFFF and invert the final value themselves.
void UpdateCrc32(const void* buffer, size_t length, uint32_t& crc);

}  // namespace orva
