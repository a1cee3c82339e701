#pragma once

// The two ends of answer() in HTTP's terms: a parsed request as the
// ApiRequest it sees, and its ApiResponse as the response that goes out, with
// the headers of every answer. The server (http.cpp) and the fuzz target of
// the request layer both go through these, so what the one checks is what
// the other sends.

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "grimkit/serve_api.h"

namespace grimkit::serve {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

ApiRequest api_request(const HttpRequest& request);

// `answer` as HTTP/1.1; for a HEAD request the body is left out and its
// length stays that of the GET.
HttpResponse http_response(ApiResponse answer, bool keep_alive, bool head);

}  // namespace grimkit::serve
