#pragma once

// The HTTP side of grimkit serve, on Boost.Beast and Boost.Asio: accepts
// connections, reads each request within the limits, hands it to answer()
// on the conversion threads and writes the answer back.

#include <boost/asio/ip/tcp.hpp>

#include "grimkit/serve.h"
#include "grimkit/serve_api.h"

namespace grimkit::serve {

// Serves on `acceptor` (bound and listening) until SIGINT or SIGTERM.
// `jobs` conversions run at once; an answer holds its place until it is
// written, so memory stays bounded by `jobs` answers.
void serve_until_stopped(boost::asio::io_context& io, boost::asio::ip::tcp::acceptor& acceptor,
                         ServeSession& session, const ServeLimits& limits, unsigned jobs);

}  // namespace grimkit::serve
