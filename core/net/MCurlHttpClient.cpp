/*
 * Carries out HTTP(S) requests with libcurl and registers its three functions through
 * SetHttpTransport while the program's static objects are initialised. A request is checked first
 * and then sent hop by hop; redirects are followed by the loop here and not by curl, so that
 * scheme, credentials and method are decided afresh for each address. The header and body
 * callbacks of a hop share one TSink, whose flags later decide the failure text. A body meant for
 * a file is written through a duplicate descriptor of a TAtomicFile, which is committed only after
 * a 2xx reply has been received and closed without error.
 */
#include "core/net/MCurlHttpClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "core/EOrvaError.h"
#include "core/MAtomicFile.h"
#include "core/MHttpClient.h"

namespace orva {
namespace {

// Counts requests, not jumps: the loop fails when hop + 1 reaches 10, so nine redirects are
// followed and a tenth one ends the request.
constexpr int kMaxRedirects = 10;

// curl_global_init has to come before other use of libcurl; the three installed functions call
// this first, and call_once lets them do so from several threads.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string HttpLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Where the body of a 2xx reply goes; the bodies of redirects and error replies are dropped.
struct TSink {
  CURL* Curl = nullptr;
  // CurlHttpRequest sets either Memory or File, never both; WriteBody takes a null Memory to mean
  // the file.
  std::string* Memory = nullptr;
  FILE* File = nullptr;
  uint64_t Written = 0;
  uint64_t Limit = 0;
  bool TooLarge = false;
  bool WriteFailed = false;
  std::string Reason;  // the reason phrase of the last status line

  // Runs before each hop, so that nothing from an earlier hop is left in the result. The flush
  // comes before the truncation, since buffered bytes written afterwards would land in the emptied
  // file. WriteFailed is not cleared: a failed rewind ends the request once the transfer returns.
  void Reset() {
    Written = 0;
    Reason.clear();
    if (Memory) Memory->clear();
    if (File) {
      std::fflush(File);
      if (ftruncate(fileno(File), 0) != 0 || std::fseek(File, 0, SEEK_SET) != 0) WriteFailed = true;
    }
  }
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(sink->Curl, CURLINFO_RESPONSE_CODE, &status);
  // Claiming the bytes as consumed drops them while the transfer goes on; any other count would
  // make curl abort.
  if (status < 200 || status > 299) return n;
  // Tested before storing, so the result never exceeds Limit: with Limit 100 and 90 written, a
  // piece of 10 is taken and one of 11 refused.
  if (sink->Written + n > sink->Limit) {
    sink->TooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  if (sink->Memory) {
    sink->Memory->append(data, n);
  } else if (std::fwrite(data, 1, n, sink->File) != n) {
    sink->WriteFailed = true;
    return 0;
  }
  sink->Written += n;
  return n;
}

// curl passes one header line per call, status lines included. Each status line replaces Reason,
// so after an interim reply such as 100 the words of the final one remain.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TSink*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 401 Unauthorized": the words after the code.
    const size_t code = line.find(' ');
    // In the example the spaces are at 8 and 12, so the reason starts at 13. A status line without
    // a second space gives an empty reason.
    const size_t reason = code == std::string::npos ? code : line.find(' ', code + 1);
    sink->Reason = reason == std::string::npos ? "" : line.substr(reason + 1);
    while (!sink->Reason.empty() && (sink->Reason.back() == '\r' || sink->Reason.back() == '\n'))
      sink->Reason.pop_back();
  }
  return n;
}

// A nonzero result makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which the request
// reports like a stop seen by PerformPolled. An empty function means the request cannot be
// stopped.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* stopped = static_cast<const std::function<bool()>*>(user);
  return (*stopped && (*stopped)()) ? 1 : 0;
}

// Adds the file's certificates to those already in the context's store instead of replacing them.
// An error code returned here makes the connection fail.
CURLcode AddCaFile(CURL*, void* sslctx, void* user) {
  const auto* file = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
  return X509_STORE_load_file(store, file->c_str()) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

using TCurl = std::unique_ptr<CURL, void (*)(CURL*)>;

// One hop of a request: the transfer with libcurl's multi interface, polled so that a stop is
// seen within a tenth of a second.
CURLcode PerformPolled(CURL* c, const std::function<bool()>& stopped, bool& wasStopped) {
  std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), curl_multi_cleanup);
  if (!multi) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(multi.get(), c);
  CURLcode result = CURLE_OK;
  int running = 1;
  while (running) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (!running) break;
    // Asked between two rounds of work, so a stop is noticed even while no data arrives.
    if (stopped && stopped()) {
      wasStopped = true;
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Returns as soon as a socket has activity, and after 100 ms at the latest, which bounds the
    // wait before the next look at the stop function.
    curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
  }
  // The multi interface reports the outcome of a transfer only through its messages; without
  // reading them, a failed connection would pass as CURLE_OK.
  if (running == 0 && !wasStopped) {
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
      if (m->msg == CURLMSG_DONE && m->easy_handle == c) result = m->data.result;
  }
  // The handle belongs to the caller, who still reads the status and addresses from it, so it is
  // detached before the multi handle is cleaned up.
  curl_multi_remove_handle(multi.get(), c);
  return result;
}

bool CurlParseWebAddress(const std::string& url, TWebAddress& address) {
  InitCurlOnce();
  std::unique_ptr<CURLU, void (*)(CURLU*)> u(curl_url(), curl_url_cleanup);
  // The length 5 is needed because the list begins with a NUL, which would otherwise end it at
  // once. A NUL inside the address must be refused, as c_str() would silently cut the text there.
  if (!u || url.find_first_of(std::string("\0 \t\r\n", 5)) != std::string::npos) return false;
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  // curl allocates the text of each part; it is copied and released here, so that the early
  // returns below have nothing to free.
  auto part = [&](CURLUPart what, unsigned flags) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(u.get(), what, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string s(text);
    curl_free(text);
    return s;
  };
  const auto scheme = part(CURLUPART_SCHEME, 0);
  const auto host = part(CURLUPART_HOST, 0);
  // With this flag an https address without a port yields 443, so that addresses with and without
  // the default port compare alike.
  const auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port || host->empty()) return false;
  // ADDRESS is filled as the checks proceed, so its content counts only when the result is true.
  address.Scheme = HttpLower(*scheme);
  if (address.Scheme != "http" && address.Scheme != "https") return false;
  address.Host = HttpLower(*host);
  address.Port = std::strtol(port->c_str(), nullptr, 10);
  return true;
}

bool CurlHttpsSupported() {
  InitCurlOnce();
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info && (info->features & CURL_VERSION_SSL);
}

// On false, FAILURE holds the reason. Reply.Status is set as soon as a transfer completes, so
// after an HTTP error it still tells the code.
bool CurlHttpRequest(const THttpRequest& request, THttpReply& reply, std::string& failure) {
  InitCurlOnce();
  reply = THttpReply{};
  failure.clear();
  TWebAddress start;
  if (!ParseWebAddress(request.Url, start)) {
    failure = "the address is not a web address";
    return false;
  }
  if (request.HttpsOnly && start.Scheme != "https") {
    failure = "the address is not an https address";
    return false;
  }
  // Files are tried before anything is sent, so that the message can name the file instead of
  // giving a general curl error.
  if (!request.CaBundleFile.empty() && access(request.CaBundleFile.c_str(), R_OK) != 0) {
    failure = "the CA file " + request.CaBundleFile + " cannot be read";
    return false;
  }
  for (const THttpFormField& f : request.Form)
    if (f.IsFile && access(f.Value.c_str(), R_OK) != 0) {
      failure = "the file " + f.Value + " cannot be read";
      return false;
    }

  // Stays empty for a reply kept in memory. Only the end of the function calls Commit; the failing
  // returns leave without it.
  std::optional<TAtomicFile> file;
  TSink sink;
  sink.Limit = request.MaxBytes;
  if (request.OutputFile.empty()) {
    sink.Memory = &reply.Body;
  } else {
    try {
      file.emplace(request.OutputFile);
    } catch (const EOrvaError&) {
      failure = "the file " + request.OutputFile + " could not be written";
      return false;
    }
    // fclose closes the descriptor it was given. The duplicate lets the stream be closed while the
    // atomic file keeps its own descriptor for Commit.
    const int fd = ::dup(file->Descriptor());
    sink.File = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!sink.File) {
      if (fd >= 0) ::close(fd);
      failure = "the file " + request.OutputFile + " could not be written";
      return false;
    }
  }
  // fclose writes out what is still buffered, so a full disk may show only here. Clearing File
  // makes a further call harmless.
  auto closeFile = [&] {
    const bool ok = !sink.File || std::fclose(sink.File) == 0;
    sink.File = nullptr;
    return ok;
  };

  std::string url = request.Url;
  bool post = !request.Form.empty() || request.PostBody;
  bool wasStopped = false;
  for (int hop = 0;; ++hop) {
    // A new handle for each hop keeps credentials, headers and form data of the previous address
    // from carrying over.
    TCurl curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
      closeFile();
      failure = "no request could be started";
      return false;
    }
    CURL* c = curl.get();
    sink.Curl = c;
    sink.Reset();
    // Credentials and extra headers go only to the address the caller named.
    const bool sameOrigin = SameWebOrigin(url, request.Url);
    char errorText[CURL_ERROR_SIZE] = {0};
    const char* protocols = request.HttpsOnly ? "https" : "http,https";
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    // Leaves a 3xx reply to the loop below, which checks the target before going there.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A stopped request does not wait for a name lookup still running.
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.Timeouts.ConnectSeconds);
    // Zero or less sets no limit on the whole transfer; the stall rule below still applies.
    if (request.Timeouts.TotalSeconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, request.Timeouts.TotalSeconds);
    // Give up on a transfer that stalls below 1 byte/s for a minute.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // Lets curl refuse a reply whose announced length is too large before its body arrives;
    // WriteBody counts the bytes themselves, for replies that announce none.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.MaxBytes));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
    // curl calls the progress function only when this option is off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &request.Stopped);
    if (!request.CaBundleFile.empty()) {
      curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, AddCaFile);
      curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &request.CaBundleFile);
    }
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    auto addHeader = [&](const std::string& h) { headers.reset(curl_slist_append(headers.release(), h.c_str())); };
    if (sameOrigin) {
      for (const std::string& h : request.Headers) addHeader(h);
      if (!request.UserName.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, request.UserName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.Password.c_str());
      }
    }
    std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(nullptr, curl_mime_free);
    // A redirect may have cleared POST, in which case the form stays in the request but is no
    // longer sent.
    if (post && !request.Form.empty()) {
      mime.reset(curl_mime_init(c));
      for (const THttpFormField& f : request.Form) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_name(part, f.Name.c_str());
        if (f.IsFile) curl_mime_filedata(part, f.Value.c_str());
        else curl_mime_data(part, f.Value.data(), f.Value.size());
      }
      curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    } else if (post) {
      addHeader("Content-Type: " + request.ContentType);
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      // curl keeps only the pointer, so the request must outlive the transfer. The explicit size
      // lets the body contain zero bytes.
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode rc = PerformPolled(c, request.Stopped, wasStopped);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // The flags come before the curl code: a callback that refuses data leaves only a general
    // write error in rc, which would hide whether size or disk was the cause.
    if (wasStopped || rc == CURLE_ABORTED_BY_CALLBACK) failure = "the request was stopped";
    else if (sink.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
      failure = "the reply is larger than " + std::to_string(request.MaxBytes) + " bytes";
    else if (sink.WriteFailed) failure = "the file " + request.OutputFile + " could not be written";
    else if (rc != CURLE_OK) failure = errorText[0] ? errorText : curl_easy_strerror(rc);
    if (!failure.empty()) {
      closeFile();
      return false;
    }
    reply.Status = status;
    if (status >= 300 && status <= 399) {
      char* next = nullptr;
      // curl gives the target as an absolute address, with a relative Location already resolved.
      // It is null for a 3xx reply without one, such as 304, which therefore fails.
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
      TWebAddress target;
      if (!next || !ParseWebAddress(next, target)) failure = "a redirect to an address that is not a web address";
      else if (request.HttpsOnly && target.Scheme != "https") failure = "a redirect to an address that is not https";
      else if (hop + 1 >= kMaxRedirects) failure = "too many redirects";
      if (!failure.empty()) {
        closeFile();
        return false;
      }
      // The text belongs to the handle, which is freed at the end of this hop, so it is copied
      // into URL first.
      url = next;
      // As browsers do: 303 always, and 301/302 after a POST, continue with a GET.
      if (status == 303 || ((status == 301 || status == 302) && post)) post = false;
      // A 307 or 308 leaves POST unchanged, so the form or body is sent again to the new address.
      continue;
    }
    if (status < 200 || status > 299) {
      closeFile();
      failure = "HTTP " + std::to_string(status) + (sink.Reason.empty() ? "" : " " + sink.Reason);
      return false;
    }
    char* effective = nullptr;
    curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
    reply.FinalUrl = effective ? effective : url;
    break;
  }
  if (file) {
    // Closing comes before Commit, so that no bytes are still in the stream's buffer when the file
    // is put in place.
    const bool closed = closeFile();
    try {
      if (!closed) throw EOrvaError("close");
      file->Commit();
    } catch (const EOrvaError&) {
      failure = "the file " + request.OutputFile + " could not be written";
      return false;
    }
  }
  return true;
}

// Installed in every program this file is linked into: the library makes each program that links
// it take this file (core/net/CMakeLists.txt).
const bool kInstalled = (SetHttpTransport({CurlHttpRequest, CurlParseWebAddress, CurlHttpsSupported}), true);

}  // namespace

extern "C" const int orva_curl_http_client = kInstalled ? 1 : 0;

}  // namespace orva
