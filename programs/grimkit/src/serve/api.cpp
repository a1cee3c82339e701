/*
 * Answers the HTTP requests of a web page and its JSON interface. Each request passes the checks
 * in answer, then route picks an embedded page file, the file answers or the extraction. A
 * malformed target is only marked invalid by parse_target and refused after host, token and origin
 * have been checked, so a caller without the token is not told what is wrong with its path. The
 * extraction's progress lives in the session and is read and changed here under its mutex.
 */
#include "grimkit/serve_api.h"

#include <charconv>

#include "grimkit/text.h"
#include "serve/api_parts.h"
#include "serve/web_files.h"

namespace grimkit {

namespace serve {

// At most nine digits keep the value at 999999999 or below, which fits 32 bits, so the loop needs
// no overflow check. Leading zeros pass ("007" gives 7); a sign or a space does not.
std::optional<std::size_t> parse_index(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

namespace {

bool token_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

// False makes the whole target invalid. When a name comes twice with good values, the later one
// stays.
bool take_query_value(std::string_view name, std::string_view value, Target& target) {
  if (name == kTokenName) {
    for (const char c : value)
      if (!token_character(c)) return false;
    target.token = value;
    return true;
  }
  if (name == "start" || name == "count") {
    const auto number = parse_index(value);
    if (!number) return false;
    (name == "start" ? target.start : target.count) = number;
    return true;
  }
  if (name == "download") {
    target.download = value == "1";
    return value == "1" || value == "0";
  }
  return true;  // other names are the page's own (a cache breaker, say) and mean nothing here
}

}  // namespace

Target parse_target(std::string_view text) {
  Target target;
  std::string_view path = text;
  std::string_view query;
  if (const auto mark = text.find('?'); mark != std::string_view::npos) {
    path = text.substr(0, mark);
    query = text.substr(mark + 1);
  }
  // Nothing is percent-decoded, so a % is refused outright and no escaped slash or dot can slip
  // past the check of the parts below. The query is then left unread, which means that only a
  // cookie can still bring the token for such a request.
  if (path.empty() || path.front() != '/' || path.find_first_of("%\\") != std::string_view::npos) {
    target.valid = false;
    return target;
  }
  path.remove_prefix(1);
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // "/a//b" has an empty part and is invalid, but "/a/" is the same as "/a": the loop ends once
    // nothing follows the last slash.
    if (part.empty() || part == "." || part == "..") target.valid = false;
    target.parts.push_back(part);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  // A bad pair does not stop the loop, so a token behind it is still found and the request can get
  // a 400 instead of a 403.
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos || !take_query_value(pair.substr(0, equals), pair.substr(equals + 1), target))
      target.valid = false;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return target;
}

ApiResponse json_answer(std::string json) {
  ApiResponse response;
  response.body = std::move(json);
  return response;
}

ApiResponse error_answer(unsigned status, std::string_view message) {
  ApiResponse response;
  response.status = status;
  response.body = "{\"error\": " + json_string(message) + "}";
  return response;
}

ApiResponse bytes_answer(std::vector<std::uint8_t> bytes, const char* content_type) {
  ApiResponse response;
  response.content_type = content_type;
  response.body.assign(bytes.begin(), bytes.end());
  return response;
}

}  // namespace serve

namespace {

using serve::Target;

// Equal in time whatever the bytes: the token is a secret.
bool same_secret(std::string_view a, std::string_view b) {
  // Empty texts do not match even each other, so a request without a token fails whatever the
  // session holds.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char difference = 0;
  // OR gathers the differing bits of all bytes; returning at the first mismatch would show in the
  // time how many leading bytes were right.
  for (std::size_t k = 0; k < a.size(); ++k) difference |= static_cast<unsigned char>(a[k] ^ b[k]);
  return difference == 0;
}

// The token of the Cookie header ("a=b; grimkit_token_8080=T; c=d"), or "".
std::string_view cookie_token(std::string_view cookie, std::string_view name) {
  while (!cookie.empty()) {
    const auto semicolon = cookie.find(';');
    std::string_view pair = cookie.substr(0, semicolon);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The "=" must follow the name directly, or the name grimkit_token_80 would also match the
    // pair grimkit_token_8080=T. The size test comes first so that the character at that place
    // exists.
    if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=')
      return pair.substr(name.size() + 1);
    if (semicolon == std::string_view::npos) break;
    cookie.remove_prefix(semicolon + 1);
  }
  return {};
}

// The comparison is exact, case included. A foreign host name that merely resolves to this server
// is turned away here.
bool allowed_host(const ServeSession& session, std::string_view host) {
  for (const std::string& allowed : session.allowed_hosts)
    if (host == allowed) return true;
  return false;
}

const char* web_type(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

// "/" is the page; "/NAME" one of its files.
ApiResponse answer_web(const Target& target) {
  const std::string_view name = target.parts.empty() ? std::string_view("index.html") : target.parts[0];
  if (target.parts.size() <= 1) {
    // Names are looked up in the embedded table alone, so a request path does not reach the disk.
    for (std::size_t k = 0; k < serve::kEmbeddedFileCount; ++k) {
      const serve::EmbeddedFile& file = serve::kEmbeddedFiles[k];
      if (file.name != name) continue;
      ApiResponse response;
      response.content_type = web_type(name);
      response.body.assign(file.bytes.begin(), file.bytes.end());
      return response;
    }
  }
  return serve::error_answer(404, "no such page");
}

std::string progress_json(ExtractProgress& progress) {
  // The lock makes the counters and messages one consistent snapshot. Callers must not hold this
  // mutex already.
  std::lock_guard lock(progress.mutex);
  std::string json = grim::format_text(
      "{\"running\": %s, \"runs\": %u, \"entries\": %zu, \"written\": %zu, \"status\": %d, \"messages\": [",
      progress.running ? "true" : "false", progress.runs, progress.entries_asked, progress.files_written,
      progress.status);
  for (std::size_t k = 0; k < progress.messages.size(); ++k)
    json += (k == 0 ? "" : ", ") + json_string(progress.messages[k]);
  return json + "]}";
}

ApiResponse answer_extract(ServeSession& session, const ApiRequest& request) {
  if (request.method != "POST") return serve::json_answer(progress_json(session.extract));
  ExtractRequest extract;
  if (!parse_extract_request(*session.catalog, request.body, extract))
    return serve::error_answer(400, "the body names no entry of this server");
  {
    // Testing and setting `running` under one lock lets just one of two simultaneous POSTs
    // through; the other gets 409. The block releases the lock before progress_json below takes it
    // again.
    std::lock_guard lock(session.extract.mutex);
    if (session.extract.running) return serve::error_answer(409, "an extraction is running");
    session.extract.running = true;
    session.extract.runs += 1;
    session.extract.files_written = 0;
    session.extract.entries_asked = 0;
    // Each file brings its own list of entries: two files with 3 and 2 entries give 5.
    for (const auto& file : extract.files) session.extract.entries_asked += file.second.size();
    session.extract.messages.clear();
  }
  // Without a start_extract the extraction runs within this request, before the answer is built.
  // Both ways answer 202.
  if (session.start_extract) session.start_extract(std::move(extract));
  else run_extract_request(session, extract);
  ApiResponse response = serve::json_answer(progress_json(session.extract));
  response.status = 202;
  return response;
}

ApiResponse route(ServeSession& session, const ApiRequest& request, const Target& target) {
  const bool api = !target.parts.empty() && target.parts[0] == "api";
  if (request.method == "POST") {
    if (api && target.parts.size() == 2 && target.parts[1] == "extract") return answer_extract(session, request);
    return serve::error_answer(405, "only an extraction is posted");
  }
  // HEAD is routed like GET and gets the same response, body included.
  if (request.method != "GET" && request.method != "HEAD") return serve::error_answer(405, "GET or POST only");
  if (!api) return answer_web(target);
  if (target.parts.size() == 2 && target.parts[1] == "extract") return answer_extract(session, request);
  if (target.parts.size() >= 2 && target.parts[1] == "files") return serve::answer_files(*session.catalog, target, session.answer_budget);
  return serve::error_answer(404, "no such thing");
}

}  // namespace

// Browsers share cookies between the ports of one host, so the port in the name keeps servers on
// 8080 and 8081 from overwriting each other's token.
std::string cookie_name(unsigned port) { return std::string(kTokenName) + "_" + std::to_string(port); }

std::vector<std::pair<std::string, std::string>> common_headers() {
  // 'self' limits the page to resources of this server and also blocks inline scripts and styles.
  // no-referrer matters because the page's address may carry the token in its query.
  return {{"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'; form-action 'self'"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"},
          {"Cross-Origin-Resource-Policy", "same-origin"},
          {"Cache-Control", "no-store"}};
}

ApiResponse answer(ServeSession& session, const ApiRequest& request) {
  if (!allowed_host(session, request.host)) return serve::error_answer(403, "this server does not answer to that host");
  const Target target = serve::parse_target(request.target);
  const bool by_query = !target.token.empty();
  // A token in the query takes precedence: when it is wrong, a right cookie does not help.
  const std::string_view token = by_query ? std::string_view(target.token) : cookie_token(request.cookie, session.cookie);
  if (!same_secret(token, session.token)) return serve::error_answer(403, "no or a wrong token");
  if (request.method == "POST") {
    bool same_origin = false;
    // A POST without an Origin header fails too, as an empty origin equals none of these texts.
    for (const std::string& host : session.allowed_hosts) same_origin |= request.origin == "http://" + host;
    if (!same_origin) return serve::error_answer(403, "a POST must come from this server's page");
  }
  if (!target.valid) return serve::error_answer(400, "a path or value this server does not take");
  ApiResponse response = route(session, request, target);
  // One visit with the token in the query stores it as a cookie, so later requests can leave it
  // out of their address. HttpOnly keeps it from the page's scripts.
  if (by_query)
    response.headers.emplace_back("Set-Cookie", session.cookie + "=" + session.token +
                                                    "; Path=/; HttpOnly; SameSite=Strict");
  return response;
}

}  // namespace grimkit
