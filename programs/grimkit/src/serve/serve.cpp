#include "grimkit/serve.h"

#include <random>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "grimkit/jobs.h"
#include "grimkit/serve_api.h"
#include "grimkit/serve_catalog.h"
#include "serve/http.h"

namespace grimkit {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// 32 bytes from the system's random source, as 64 hex digits.
std::string make_token() {
#if defined(_WIN32)
  std::random_device random;  // RtlGenRandom (rand_s) with MinGW's library
#else
  std::random_device random("/dev/urandom");
#endif
  std::string token;
  for (int k = 0; k < 8; ++k) token += grim::format_text("%08x", static_cast<unsigned>(random()));
  return token;
}

// The address as a Host header names it: "127.0.0.1", "[::1]".
std::string host_text(const asio::ip::address& address) {
  // Put together in place: the release build's -Wrestrict takes the
  // "[" + text + "]" form for overlapping copies.
  std::string text = address.to_string();
  if (address.is_v6()) {
    text.insert(text.begin(), '[');
    text.push_back(']');
  }
  return text;
}

bool open_acceptor(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, std::string& error) {
  boost::system::error_code failure;
  acceptor.open(endpoint.protocol(), failure);
#if !defined(_WIN32)
  // A port left in TIME_WAIT by an earlier run may be taken again; on
  // Windows this option would let two servers share a port.
  if (!failure) acceptor.set_option(tcp::acceptor::reuse_address(true), failure);
#endif
  if (!failure) acceptor.bind(endpoint, failure);
  if (!failure) acceptor.listen(asio::socket_base::max_listen_connections, failure);
  if (!failure) return true;
  error = failure == asio::error::address_in_use ? "the port is in use"
          : failure == boost::system::errc::address_not_available ? "the address is not one of this machine's"
          : failure == asio::error::access_denied ? "permission denied"
                                                  : failure.message();
  return false;
}

// The warning for an address other than loopback, or "". A wildcard
// address (0.0.0.0, ::) takes connections on every interface, but the Host
// rule answers only requests that name it or localhost: a browser on another
// machine names this machine's own address and gets 403.
std::string bind_warning(const asio::ip::address& address, unsigned port) {
  if (address.is_loopback()) return "";
  const std::string host = host_text(address);
  const std::string start = "grimkit: warning: " + host + " is not this machine's loopback address: ";
  if (!address.is_unspecified()) return start + "other machines may reach the server (the token still guards it)\n";
  return start + grim::format_text("other machines can connect, but only a request whose Host is %s:%u or "
                                   "localhost:%u is answered; to serve other machines, give --bind this machine's "
                                   "own address (the token still guards it)\n",
                                   host.c_str(), port, port);
}

}  // namespace

int run_serve(const Options& options, grim::Console& console) {
  boost::system::error_code failure;
  const asio::ip::address address = asio::ip::make_address(options.bind, failure);
  if (failure) {
    console.errf("grimkit: %s: not an IPv4 or IPv6 address\n", grim::printable(options.bind).c_str());
    return 2;
  }
  Catalog catalog;
  std::string error;
  const bool served = build_catalog(options.files, catalog, error);
  for (const std::string& warning : catalog.warnings) console.errf("grimkit: %s\n", grim::printable(warning).c_str());
  if (!served) {
    console.errf("grimkit: %s\n", error.c_str());
    return 2;
  }
  asio::io_context io(1);
  tcp::acceptor acceptor(io);
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(options.port));
  if (!open_acceptor(acceptor, endpoint, error)) {
    console.errf("grimkit: %s:%u: %s\n", host_text(address).c_str(), options.port, error.c_str());
    return 2;
  }
  const unsigned port = acceptor.local_endpoint().port();
  if (const std::string warning = bind_warning(address, port); !warning.empty()) console.errf("%s", warning.c_str());
  ServeSession session;
  session.token = make_token();
  session.cookie = cookie_name(port);
  session.allowed_hosts = {host_text(address) + ":" + std::to_string(port), "localhost:" + std::to_string(port)};
  session.directory = options.directory;
  session.jobs = resolve_jobs(options.jobs);
  session.catalog = &catalog;
  console.outf("http://%s:%u/?%s=%s\n", host_text(address).c_str(), port, kTokenName, session.token.c_str());
  console.flush_out();
  serve::serve_until_stopped(io, acceptor, session, ServeLimits{}, session.jobs);
  return 0;
}

}  // namespace grimkit
