#pragma once
// A compound document (the container of Excel 97-2003 files) holding one stream, written whole:
// version 3, 512-byte sectors, no mini stream (the stream is padded to the mini-stream cutoff).

#include <string>

namespace orva {

// The bytes of a compound document whose root holds the stream NAME (ASCII, at most 31
// characters) with DATA; streams shorter than 4096 bytes are padded with zeros to that size.
std::string BuildCompoundFile(const std::string& name, std::string data);

}  // namespace orva
