#pragma once
// Every text file the program reads from outside is opened here, so all readers refuse a path
// that is not a regular file (a FIFO would block them for ever, a directory reads as nonsense)
// and skip a UTF-8 byte-order mark that editors on other systems put before the first line.

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace orva {

// Throws "NAME is not a file." when the path exists but is no regular file. A path that does
// not exist passes: the caller's own "cannot open" message says that better.
void CheckRegularFile(const std::string& fileName);

// Opens fileName for binary reading positioned after a byte-order mark. False when the file
// cannot be opened; throws as CheckRegularFile.
bool OpenTextFile(std::ifstream& in, const std::string& fileName);

// The whole file without its byte-order mark. False when the file cannot be opened or read.
bool ReadTextFile(const std::string& fileName, std::string& text);

// The size in bytes of what OpenTextFile leaves to read (the file less its byte-order mark).
std::int64_t TextFileSize(const std::string& fileName);

// text without a leading UTF-8 byte-order mark.
std::string_view WithoutByteOrderMark(std::string_view text);

}  // namespace orva
