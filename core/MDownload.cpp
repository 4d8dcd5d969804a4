/*
 * Turns the download and post calls into a THttpRequest and leaves the transfer to MHttpClient. A
 * download goes through TryHttpRequest, so that the failure text can be reworded and prefixed with
 * the URL before it is thrown; a post calls HttpRequest directly and returns the body of its
 * reply.
 */
#include "core/MDownload.h"

#include "core/EOrvaError.h"
#include "core/MHttpClient.h"

namespace orva {

void DownloadUrlToFile(const std::string& url, const std::string& fileName, std::string& resultName,
                       uint64_t maxBytes) {
  DownloadUrlToFile(url, fileName, resultName, maxBytes, TRequestTimeouts{});
}

std::string PostUrlToString(const std::string& url, const std::string& body, const std::string& contentType,
                            uint64_t maxBytes, const TRequestTimeouts& timeouts) {
  THttpRequest request;
  request.Url = url;
  request.PostBody = true;
  request.Body = body;
  request.ContentType = contentType;
  request.MaxBytes = maxBytes;
  request.Timeouts = timeouts;
  return HttpRequest(request).Body;
}

void DownloadUrlToFile(const std::string& url, const std::string& fileName, std::string& resultName,
                       uint64_t maxBytes, const TRequestTimeouts& timeouts) {
  THttpRequest request;
  request.Url = url;
  request.OutputFile = fileName;
  request.MaxBytes = maxBytes;
  request.Timeouts = timeouts;
  THttpReply reply;
  std::string failure;
  if (!TryHttpRequest(request, reply, failure)) {
    // Position 4, length 5 is the word "reply", so the message starts "the download is larger".
    if (failure.rfind("the reply is larger", 0) == 0) failure.replace(4, 5, "download");
    throw EOrvaError("Download of " + url + " failed: " + failure);
  }
  // Reached only after success; a failed download leaves ResultName as it was.
  resultName = fileName;
}

}  // namespace orva
