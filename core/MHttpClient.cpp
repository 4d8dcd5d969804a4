/*
 * Passes requests, address parsing and the TLS query on to function pointers kept in one shared
 * table. Until SetHttpTransport fills that table its pointers are null, so a request fails with a
 * reason and no address parses. The raising request and the origin comparison are built on the
 * non-raising request and the parser.
 */
#include "core/MHttpClient.h"

#include "core/EOrvaError.h"

namespace orva {
namespace {

// Set before main by the client library's initialisation, or never.
THttpTransport& Transport() {
  // Constructed on first use, so it is ready even for an installer that runs during static
  // initialisation.
  static THttpTransport transport;
  return transport;
}

}  // namespace

void SetHttpTransport(const THttpTransport& transport) { Transport() = transport; }

bool TryHttpRequest(const THttpRequest& request, THttpReply& reply, std::string& failure) {
  if (Transport().Request == nullptr) {
    // Clears what an earlier request left in the caller's reply.
    reply = THttpReply{};
    failure = "this program has no HTTP client";
    return false;
  }
  return Transport().Request(request, reply, failure);
}

THttpReply HttpRequest(const THttpRequest& request) {
  THttpReply reply;
  std::string failure;
  if (!TryHttpRequest(request, reply, failure))
    throw EOrvaError("Request to " + request.Url + " failed: " + failure);
  return reply;
}

bool ParseWebAddress(const std::string& url, TWebAddress& address) {
  return Transport().ParseAddress != nullptr && Transport().ParseAddress(url, address);
}

bool IsWebAddress(const std::string& url) {
  TWebAddress a;
  return ParseWebAddress(url, a);
}

bool HttpsSupported() { return Transport().Https != nullptr && Transport().Https(); }

bool SameWebOrigin(const std::string& a, const std::string& b) {
  TWebAddress x, y;
  return ParseWebAddress(a, x) && ParseWebAddress(b, y) && x.Scheme == y.Scheme && x.Host == y.Host &&
         x.Port == y.Port;
}

}  // namespace orva
