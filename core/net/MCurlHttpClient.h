#pragma once
// The HTTP(S) client behind core/MHttpClient.h, built on libcurl with OpenSSL. A program that links
// this library has it installed before main; programs without it (the runner, the engines' tests)
// never load libcurl and the TLS libraries behind it.

namespace orva {

// Defined beside the client; the library makes every program that links it require this name, so
// that the client's file (and its installation) is part of the program.
extern "C" const int orva_curl_http_client;

}  // namespace orva
