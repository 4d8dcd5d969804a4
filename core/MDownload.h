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

// Limits of one request: the connection and the whole transfer (0: none, then a transfer that
// stalls for a minute is given up).
struct TRequestTimeouts {
  long ConnectSeconds = 30;
  long TotalSeconds = 0;
};
void DownloadUrlToFile(const std::string& url, const std::string& fileName, std::string& resultName,
                       uint64_t maxBytes, const TRequestTimeouts& timeouts);

// POSTs Body unchanged with the header "Content-Type: " + ContentType and returns the response
// body. The same checks as above: http or https only, certificates verified, the status and the
// size cap checked; raises EOrvaError naming what failed.
std::string PostUrlToString(const std::string& url, const std::string& body, const std::string& contentType,
                            uint64_t maxBytes = kDefaultDownloadLimit, const TRequestTimeouts& timeouts = {});

}  // namespace orva
