#pragma once
// Replacing a small file as a whole: the text goes to a fresh temporary file beside the target,
// which is flushed to disk and then renamed over the target, so a crash or a full disk never
// leaves a half-written settings or list file behind.

#include <string>
#include <string_view>

namespace orva {

// Writes Text to FileName (created or replaced). Raises EOrvaError naming the file and the
// system's reason when the file cannot be written; the old file is then left as it was.
void WriteFileAtomically(const std::string& fileName, std::string_view text);

}  // namespace orva
