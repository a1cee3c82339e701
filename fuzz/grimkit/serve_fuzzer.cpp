// grimkit serve's request layer without a socket: any bytes, parsed as HTTP
// requests by the server's own parser settings and answered against a small
// catalog held in memory (a texture, a bank, an archive holding both). Every
// answer carries a status the server documents and the page's
// Content-Security-Policy; the same request with its token spoilt never gets
// a 2xx. Extractions are never run: the catalog's session only counts them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>

#include "archive_builder.h"
#include "grimkit/serve.h"
#include "grimkit/serve_api.h"
#include "sdt_fixtures.h"
#include "serve/http_message.h"
#include "ssh_fixture.h"

namespace {

namespace http = boost::beast::http;
namespace px = pigmentor::fixtures;
namespace sx = soundsift::fixtures;
namespace ux = unbaler::fixtures;

constexpr std::string_view kToken = "fuzztoken";

using grimkit::served_file;

grimkit::Catalog make_catalog() {
  const auto texture = px::make_ssh(px::ssh_8bit(px::quantise_332(px::painted_picture(9, 7, 2, true))));
  sx::BankPlan plan;
  plan.entries.push_back({.name = "V", .formatCode = sx::kVag, .sampleRate = 8000, .data = sx::vag_square_wave(2)});
  plan.entries.push_back({.name = "M", .formatCode = sx::kMp2, .sampleRate = 48000, .data = sx::silent_mp2_frames(1)});
  const auto bank = sx::build_bank(plan).bytes;
  ux::FixtureFolder root;
  root.files.push_back(ux::stored_file("t.ssh", texture));
  root.files.push_back(ux::compressed_file("b.sdt", bank));
  root.files.push_back(ux::stored_file("note.txt", {'h', 'i'}));
  ux::FixtureFolder inner;
  inner.name = "in";
  inner.files.push_back(ux::compressed_file("again.ssh", texture));
  root.folders.push_back(inner);
  grimkit::Catalog catalog;
  catalog.files.push_back(served_file("T.SSH", texture));
  catalog.files.push_back(served_file("B.SDT", bank));
  catalog.files.push_back(served_file("A.LNK", ux::build_archive(root)));
  return catalog;
}

grimkit::ServeSession& session() {
  static const grimkit::Catalog catalog = make_catalog();
  static grimkit::ServeSession made;
  if (made.catalog == nullptr) {
    made.token = kToken;
    made.cookie = grimkit::cookie_name(8080);
    made.allowed_hosts = {"127.0.0.1:8080", "localhost:8080"};
    made.catalog = &catalog;
    // An extraction "ends" at once and writes nothing.
    made.start_extract = [](grimkit::ExtractRequest) {
      std::lock_guard lock(made.extract.mutex);
      made.extract.running = false;
    };
  }
  return made;
}

bool allowed_status(unsigned status) {
  static constexpr unsigned kAllowed[] = {200, 202, 400, 403, 404, 405, 409, 413, 416, 422};
  return std::find(std::begin(kAllowed), std::end(kAllowed), status) != std::end(kAllowed);
}

void check(const grimkit::ApiRequest& request, bool head) {
  grimkit::ApiResponse answer = grimkit::answer(session(), request);
  const unsigned status = answer.status;
  const grimkit::serve::HttpResponse response = grimkit::serve::http_response(std::move(answer), false, head);
  if (!allowed_status(status) || response.result_int() != status) std::abort();
  const auto csp = response.find("Content-Security-Policy");
  if (csp == response.end() || !std::string_view(csp->value()).starts_with("default-src 'self'")) std::abort();
  const bool set_cookie = response.find(http::field::set_cookie) != response.end();
  if (set_cookie && request.target.find(kToken) == std::string::npos) std::abort();
}

// Every "fuzztoken" of the request's parts made "fuzztokeX".
std::string spoilt(std::string text) {
  for (auto at = text.find(kToken); at != std::string::npos; at = text.find(kToken, at + 1))
    text[at + kToken.size() - 1] = 'X';
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const grimkit::ServeLimits limits;
  std::span<const std::uint8_t> rest(data, size);
  for (int requests = 0; requests < 4 && !rest.empty(); ++requests) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.header_bytes));
    parser.body_limit(limits.body_bytes);
    parser.eager(true);
    boost::beast::error_code error;
    const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), error);
    if (error || !parser.is_done() || used == 0) return 0;  // the server answers 400 or 413, or waits
    rest = rest.subspan(std::min(used, rest.size()));
    const grimkit::serve::HttpRequest& parsed = parser.get();
    const bool head = parsed.method() == http::verb::head;
    grimkit::ApiRequest request = grimkit::serve::api_request(parsed);
    check(request, head);
    request.target = spoilt(request.target);
    request.cookie = spoilt(request.cookie);
    request.host = spoilt(request.host);
    request.origin = spoilt(request.origin);
    const grimkit::ApiResponse refused = grimkit::answer(session(), request);
    if (refused.status >= 200 && refused.status < 300) std::abort();
  }
  return 0;
}
