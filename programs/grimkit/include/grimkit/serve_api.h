#pragma once

// grimkit serve's requests and answers, apart from HTTP's bytes: the HTTP
// library (serve_http.cpp) parses a request into an ApiRequest and sends the
// ApiResponse back, and everything in between is here, so that the rules a
// request must pass and what it gets are tested without a socket.
//
// Every request must name this server (Host: the bound address or
// "localhost", with the port), carry the session's token (the query's
// "token=", then the cookie that the first answer sets) and, for a POST,
// come from this server's own page (Origin). The answers are documented in
// docs/serve.md.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "grimkit/serve_catalog.h"

namespace grimkit {

struct ApiRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as the request line has it: path and query
  std::string host;    // the Host header ("" when missing)
  std::string origin;  // the Origin header ("" when missing)
  std::string cookie;  // the Cookie header ("" when missing)
  std::string body;
};

struct ApiResponse {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides those of every answer
};

// The headers every answer carries, errors included.
std::vector<std::pair<std::string, std::string>> common_headers();

// One extraction into -C DIR at a time, its progress for the page.
struct ExtractProgress {
  std::mutex mutex;
  bool running = false;
  unsigned runs = 0;             // extractions started so far
  std::size_t files_written = 0;
  std::size_t entries_asked = 0;
  int status = 0;                // grimkit extract's status of the last run
  std::vector<std::string> messages;  // its messages, "grimkit: " in front as extract prints them
};

// The extraction a POST asked for: the FILE's index and its entries'.
struct ExtractRequest {
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> files;
};

struct ServeSession {
  std::string token;                      // the secret of this run
  std::string cookie;                     // the cookie's name (cookie_name of the port)
  std::vector<std::string> allowed_hosts; // "127.0.0.1:8080", "localhost:8080"
  std::string directory = ".";            // -C: where extractions go
  unsigned jobs = 1;                      // -j: threads of an extraction
  const Catalog* catalog = nullptr;
  // The most bytes one answer may hold (an entry unpacked, its pixels, its
  // PNG or WAV); 0: grim::output_budget_for the served file's size.
  std::uint64_t answer_budget = 0;
  ExtractProgress extract;
  // Runs an extraction away from the request's thread (the server's
  // extraction thread; the tests run it at once).
  std::function<void(ExtractRequest)> start_extract;
};

// The token's name in the query. The cookie's name adds the port
// ("grimkit_token_8080"): a browser sends a host's cookies to every port of
// it, and two servers at once must not overwrite each other's.
inline constexpr const char* kTokenName = "grimkit_token";
std::string cookie_name(unsigned port);

// Checks `request` and answers it. A POST to /api/extract starts the
// extraction through `start_extract` and answers at once.
ApiResponse answer(ServeSession& session, const ApiRequest& request);

// Parses "F E E E\nF E ..." (one line per file); false for anything else
// or for an index outside the catalog.
bool parse_extract_request(const Catalog& catalog, std::string_view body, ExtractRequest& request);
// Runs it: grimkit extract with -C DIR and each file's entries as exact
// patterns, so the files written are those of grimkit extract.
void run_extract_request(ServeSession& session, const ExtractRequest& request);

// The include pattern that takes exactly the entry `index` of `file` in
// grimkit extract's selection.
std::string exact_pattern(const ServedFile& file, std::size_t index);

}  // namespace grimkit
