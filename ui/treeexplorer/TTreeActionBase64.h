#pragma once
// Base64 text to bytes, as the subtree options reader takes the attribute records of a reply.

#include <iosfwd>
#include <string>

namespace orva {

// The trimmed Text, when not empty, is decoded as Base64 into Stream, which is then moved to its
// start. True when something was decoded; a malformed text shows its error and gives false.
bool Base64ToStream(const std::string& text, std::iostream& stream);

}  // namespace orva
