#pragma once
// A simple HTTP(S) download for the update check and the remote services.

#include <cstdint>
#include <string>

namespace orva {

inline constexpr uint64_t kDefaultDownloadLimit = uint64_t{256} * 1024 * 1024;

// GETs Url (http or https only; certificates and host names are always verified) and saves the
// response body byte for byte to FileName. The file appears only when the body is complete: it is
// written under a temporary name beside it and renamed. ResultName receives FileName. Raises
// EOrvaError when the request fails, the server answers with an error status, the body exceeds
// MaxBytes, or the file can't be written; an existing file is then left as it was.
void DownloadUrlToFile(const std::string& url, const std::string& fileName, std::string& resultName,
                       uint64_t maxBytes = kDefaultDownloadLimit);

}  // namespace orva
