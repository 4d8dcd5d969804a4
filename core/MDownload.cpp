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

}  // namespace

void DownloadUrlToFile(const std::string& url, const std::string& fileName, std::string& resultName,
                       uint64_t maxBytes) {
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
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // Give up on a transfer that stalls below 1 byte/s for a minute.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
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
