#include "core/MDownload.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"

namespace orva {
namespace {

struct TSink {
  FILE* File = nullptr;
  uint64_t Written = 0;
  uint64_t Limit = 0;
  bool TooLarge = false;
  bool WriteFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  if (sink->Written + n > sink->Limit) {
    sink->TooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  if (std::fwrite(data, 1, n, sink->File) != n) {
    sink->WriteFailed = true;
    return 0;
  }
  sink->Written += n;
  return n;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The options every request shares: protocols, certificate checks, status, limits.
void SetCommonOptions(CURL* c, const std::string& url, uint64_t maxBytes, const TRequestTimeouts& timeouts,
                      char* errorText) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeouts.ConnectSeconds);
  if (timeouts.TotalSeconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, timeouts.TotalSeconds);
  // Give up on a transfer that stalls below 1 byte/s for a minute.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<std::pair<std::string*, uint64_t>*>(user);
  const size_t n = size * count;
  if (sink->first->size() + n > sink->second) return 0;
  sink->first->append(data, n);
  return n;
}

}  // namespace

void DownloadUrlToFile(const std::string& url, const std::string& fileName, std::string& resultName,
                       uint64_t maxBytes) {
  DownloadUrlToFile(url, fileName, resultName, maxBytes, TRequestTimeouts{});
}

std::string PostUrlToString(const std::string& url, const std::string& body, const std::string& contentType,
                            uint64_t maxBytes, const TRequestTimeouts& timeouts) {
  InitCurlOnce();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw EOrvaError("Unable to start a request to " + url);
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
      curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str()), curl_slist_free_all);
  std::string reply;
  std::pair<std::string*, uint64_t> sink{&reply, maxBytes};
  char errorText[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  SetCommonOptions(c, url, maxBytes, timeouts, errorText);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_FILESIZE_EXCEEDED || (rc == CURLE_WRITE_ERROR && reply.size() <= maxBytes))
    throw EOrvaError("Request to " + url + " failed: the reply is larger than " + std::to_string(maxBytes) + " bytes");
  if (rc != CURLE_OK)
    throw EOrvaError("Request to " + url + " failed: " + (errorText[0] ? std::string(errorText) : curl_easy_strerror(rc)));
  return reply;
}

void DownloadUrlToFile(const std::string& url, const std::string& fileName, std::string& resultName,
                       uint64_t maxBytes, const TRequestTimeouts& timeouts) {
  InitCurlOnce();
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw EOrvaError("Unable to start a download of " + url);

  TAtomicFile file(fileName);
  TSink sink;
  const int fd = ::dup(file.Descriptor());
  sink.File = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  sink.Limit = maxBytes;
  if (!sink.File) {
    if (fd >= 0) ::close(fd);
    throw EOrvaError("Unable to write the file " + fileName);
  }

  char errorText[CURL_ERROR_SIZE] = {0};
  CURL* c = curl.get();
  SetCommonOptions(c, url, maxBytes, timeouts, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);

  const bool closed = std::fclose(sink.File) == 0;
  std::string failure;
  if (sink.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
    failure = "the download is larger than " + std::to_string(maxBytes) + " bytes";
  else if (sink.WriteFailed || !closed)
    failure = "the file " + fileName + " could not be written";
  else if (rc != CURLE_OK)
    failure = errorText[0] ? errorText : curl_easy_strerror(rc);
  if (failure.empty()) {
    try {
      file.Commit();
    } catch (const EOrvaError&) {
      failure = "the file " + fileName + " could not be written";
    }
  }
  // The partial download is removed with File.
  if (!failure.empty()) throw EOrvaError("Download of " + url + " failed: " + failure);
  resultName = fileName;
}

}  // namespace orva
