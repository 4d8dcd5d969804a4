#pragma once
// The one HTTP(S) client of the program: a GET or POST whose reply goes into memory
// under a size cap or whole into a file, a multipart form, basic authentication, extra headers and
// redirects. Only http and https are spoken; certificates and host names are always verified
// against the system's CAs and an optional extra CA file. Redirects are followed by this
// routine itself, so that credentials and extra headers never travel to another host: on a hop to
// another scheme, host or port they are dropped. core/MDownload's routines are built on it.
//
// The client itself (libcurl) is the library core/net, which installs it in every program that
// links it; in a program without it every request fails with "this program has no HTTP client"
// and no address parses.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/MDownload.h"

namespace orva {

struct THttpFormField {
  std::string Name;
  std::string Value;      // the text, or for a file field the path of the file to send
  bool IsFile = false;
};

struct THttpRequest {
  std::string Url;
  // A multipart POST when not empty; else a POST of Body when PostBody is set; else a GET.
  std::vector<THttpFormField> Form;
  bool PostBody = false;
  std::string Body;
  std::string ContentType;
  // Basic authentication when UserName is not empty.
  std::string UserName;
  std::string Password;
  std::vector<std::string> Headers;  // "Name: value"
  uint64_t MaxBytes = kDefaultDownloadLimit;
  // The address and every redirect must be https.
  bool HttpsOnly = false;
  // Empty: the reply body is kept in THttpReply::Body. Else it is saved to this file, which
  // appears only when the body is complete (a temporary file beside it, then a rename).
  std::string OutputFile;
  TRequestTimeouts Timeouts;
  // Polled while the request runs (at least ten times a second); true aborts it.
  std::function<bool()> Stopped;
  // A CA file trusted in addition to the system's (the deployment's CaBundleFile, read by the
  // caller in the main thread); empty: the system's alone.
  std::string CaBundleFile;
};

struct THttpReply {
  long Status = 0;
  std::string Body;
  std::string FinalUrl;  // after redirects
};

// Performs the request. False with Failure set (a plain reason, such as "HTTP 401 Unauthorized"
// or "the reply is larger than 1024 bytes") when it fails, is stopped, or the final status is not
// 2xx; an output file is then left as it was.
bool TryHttpRequest(const THttpRequest& request, THttpReply& reply, std::string& failure);
// The same; raises EOrvaError "Request to URL failed: reason".
THttpReply HttpRequest(const THttpRequest& request);

// The parts of an absolute address (scheme and host in lower case, the port made explicit); false
// when Url is not an absolute http or https address with a host.
struct TWebAddress {
  std::string Scheme, Host;
  long Port = 0;
};
bool ParseWebAddress(const std::string& url, TWebAddress& address);
// An absolute http or https address.
bool IsWebAddress(const std::string& url);
// The client speaks TLS (libcurl was built with it).
bool HttpsSupported();
// Both addresses parse and have the same scheme, host and port.
bool SameWebOrigin(const std::string& a, const std::string& b);

// What the client library installs (core/net): the request, the address parser and whether TLS
// is spoken; each set.
struct THttpTransport {
  bool (*Request)(const THttpRequest& request, THttpReply& reply, std::string& failure) = nullptr;
  bool (*ParseAddress)(const std::string& url, TWebAddress& address) = nullptr;
  bool (*Https)() = nullptr;
};
void SetHttpTransport(const THttpTransport& transport);

}  // namespace orva
