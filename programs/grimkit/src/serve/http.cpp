/*
 * Runs the HTTP side of the server on one event loop, with a worker pool for making answers and a
 * separate thread for extraction. A Connection reads one request, waits for a slot in the Gate,
 * has the answer made on a worker, and goes back to its own strand to write it. It then reads the
 * next request or closes. Shared holds what the connections have in common, and
 * serve_until_stopped owns the pools and ends them in order.
 */
#include "serve/http.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "bytes/text.h"
#include "platform/console_close.h"
#include "serve/api_parts.h"
#include "serve/http_message.h"

namespace grimkit::serve {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// At most `slots` answers being made or written at once; the others wait in
// order. Each answer holds its slot until its last byte is written, so a
// client that reads slowly never lets more answers pile up in memory.
class Gate {
 public:
  explicit Gate(unsigned slots) : free_(slots) {}
  // Runs `then` at once on the caller's thread when a slot is free, and otherwise queues it for a
  // later release(). Whoever gets the slot owes one release().
  void acquire(std::function<void()> then) {
    {
      std::lock_guard lock(mutex_);
      if (free_ == 0) {
        waiting_.push_back(std::move(then));
        return;
      }
      --free_;
    }
    // Called outside the lock, so that `then` may itself use the gate without a deadlock.
    then();
  }
  // Hands the slot straight to the oldest waiter without raising free_. With one slot held by A
  // and B waiting, A's release starts B and free_ stays 0, so a newcomer can't overtake B.
  void release() {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) {
        ++free_;
        return;
      }
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    next();
  }

 private:
  std::mutex mutex_;
  unsigned free_;
  std::deque<std::function<void()>> waiting_;
};

// Holds references only, apart from the gate and the counter: the session, limits and pool must
// outlast its use. The gate has as many slots as the pool has threads.
struct Shared {
  Shared(ServeSession& session, const ServeLimits& limits, asio::thread_pool& workers, unsigned jobs)
      : session(session), limits(limits), workers(workers), gate(jobs) {}
  ServeSession& session;
  const ServeLimits& limits;
  asio::thread_pool& workers;
  Gate gate;
  std::atomic<std::size_t> connections{0};
};

// One client's connection, handling one request at a time. No owner keeps a list of these: each
// pending handler holds a shared_ptr to the connection, and it is destroyed when the last handler
// lets go, which also lowers the connection count.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<Shared> shared)
      : stream_(std::move(socket)),
        shared_ptr_(std::move(shared)),
        shared_(*shared_ptr_),
        buffer_(shared_.limits.header_bytes + 16384) {  // the whole header, and a part of the body
    shared_.connections += 1;
  }
  ~Connection() { shared_.connections -= 1; }

  void start() {
    // Moves the first read onto the connection's strand, where all later use of the stream takes
    // place.
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

 private:
  void read() {
    // A parser serves a single message, so each request gets a new one. buffer_ is kept, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(shared_.limits.header_bytes));
    parser_->body_limit(shared_.limits.body_bytes);
    // One deadline for the whole request, which also bounds how long a kept-alive connection may
    // sit idle.
    stream_.expires_after(shared_.limits.request_time);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_read(error); });
  }

  void on_read(beast::error_code error) {
    // The client has gone, was too slow or the read was cancelled, so there is no one to answer.
    if (error == http::error::end_of_stream || error == beast::error::timeout || error == asio::error::eof ||
        error == asio::error::connection_reset || error == asio::error::operation_aborted)
      return close();
    if (error) {
      const bool too_large = error == http::error::header_limit || error == http::error::body_limit ||
                             error == http::error::buffer_overflow;
      return refuse(too_large ? 413 : 400,
                    too_large ? "the request is too large" : "not an HTTP request: " + error.message());
    }
    const HttpRequest& request = parser_->get();
    keep_alive_ = request.keep_alive();
    head_ = request.method() == http::verb::head;
    // Waiting for a slot and making the answer have no deadline; write() sets its own.
    stream_.expires_never();
    // api_request copies what it needs out of the parser, so the worker touches neither the parser
    // nor the buffer.
    shared_.gate.acquire([self = shared_from_this(), api = api_request(request)]() mutable {
      asio::post(self->shared_.workers, [self, api = std::move(api)] {
        const auto started = std::chrono::steady_clock::now();
        ApiResponse answer = grimkit::answer(self->shared_.session, api);
        // The time the answer took to make, for the browser's tools and the benchmarks.
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
        answer.headers.emplace_back("Server-Timing", grim::format_text("answer;dur=%.3f", took.count()));
        // The stream may be used only from its strand, so the worker passes the answer back
        // instead of writing it.
        asio::post(self->stream_.get_executor(),
                   [self, answer = std::move(answer)]() mutable { self->write(std::move(answer), true); });
      });
    });
  }

  // A request that is not read to its end: its answer, then the connection closes.
  void refuse(unsigned status, const std::string& message) {
    // The rest of the request is still unread, so where a next one would start is unknown.
    keep_alive_ = false;
    // May still hold the value of the previous request on this connection, which would drop the
    // message's body.
    head_ = false;
    write(error_answer(status, message), false);
  }

  // `holds_slot` is false for refuse(), which never passed the gate: releasing there would turn,
  // say, 4 slots into 5.
  void write(ApiResponse answer, bool holds_slot) {
    // async_write only refers to the response, so its handler holds the shared_ptr until the write
    // is over.
    auto response = std::make_shared<HttpResponse>(http_response(std::move(answer), keep_alive_, head_));
    stream_.expires_after(shared_.limits.write_time);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response, holds_slot](beast::error_code error, std::size_t) {
                        // Released before the error is looked at, so that a failed write gives its
                        // slot back too.
                        if (holds_slot) self->shared_.gate.release();
                        if (error || !self->keep_alive_) return self->close();
                        self->read();
                      });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  std::shared_ptr<Shared> shared_ptr_;  // outlives the run while a handler holds this
  Shared& shared_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool keep_alive_ = false;
  bool head_ = false;
};

// Takes one connection and then calls itself for the next, giving each socket its own strand. The
// acceptor is held by reference and must outlive the loop.
void accept(tcp::acceptor& acceptor, const std::shared_ptr<Shared>& shared) {
  acceptor.async_accept(asio::make_strand(acceptor.get_executor()), [&acceptor, shared](beast::error_code error,
                                                                                      tcp::socket socket) {
    // A stop ends the chain here; after other errors accepting goes on.
    if (error == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (!error) {
      if (shared->connections.load() < shared->limits.connections)
        std::make_shared<Connection>(std::move(socket), shared)->start();
      // else: the socket closes here, unanswered
    }
    accept(acceptor, shared);
  });
}

}  // namespace

ApiRequest api_request(const HttpRequest& request) {
  ApiRequest api;
  api.method = std::string(request.method_string());
  api.target = std::string(request.target());
  const auto header = [&](http::field field) {
    const auto found = request.find(field);
    return found == request.end() ? std::string() : std::string(found->value());
  };
  api.host = header(http::field::host);
  api.origin = header(http::field::origin);
  api.cookie = header(http::field::cookie);
  api.body = request.body();
  return api;
}

// The answer's headers are set after the common ones, so they replace one of the same name.
// prepare_payload takes the length from the body and must run before a HEAD's body is cleared: a
// 4096-byte answer still announces 4096.
HttpResponse http_response(ApiResponse answer, bool keep_alive, bool head) {
  HttpResponse response;
  response.result(answer.status);
  response.version(11);
  for (const auto& [name, value] : common_headers()) response.set(name, value);
  for (const auto& [name, value] : answer.headers) response.set(name, value);
  response.set(http::field::content_type, answer.content_type);
  response.body() = std::move(answer.body);
  response.keep_alive(keep_alive);
  response.prepare_payload();
  if (head) response.body().clear();  // the length stays that of the GET
  return response;
}

// Blocks until a signal or a closing console stops the loop.
void serve_until_stopped(asio::io_context& io, tcp::acceptor& acceptor, ServeSession& session,
                         const ServeLimits& limits, unsigned jobs) {
  asio::thread_pool workers(jobs);
  // A single thread, so extractions run one after another and take no worker from the answers.
  asio::thread_pool extraction(1);
  // Refers to the local pool, which is why it is reset before this function returns.
  session.start_extract = [&session, &extraction](ExtractRequest request) {
    asio::post(extraction, [&session, request = std::move(request)] { run_extract_request(session, request); });
  };
  auto shared = std::make_shared<Shared>(session, limits, workers, jobs);
  const auto stop = [&] {
    beast::error_code ignored;
    acceptor.close(ignored);
    io.stop();
  };
  asio::signal_set signals(io, SIGINT, SIGTERM);
#if defined(SIGBREAK)
  signals.add(SIGBREAK);
#endif
#if defined(SIGHUP)
  signals.add(SIGHUP);  // the terminal closed
#endif
  signals.async_wait([&](beast::error_code, int) { stop(); });
  // The console's window closed, a logoff, a shutdown (Windows): the same
  // stop, on the loop's thread; the system waits for finished() below.
  grim::ConsoleCloseWatch close_watch([&] { asio::post(io, stop); });
  accept(acceptor, shared);
  io.run();
  // Both joins wait for work already posted, so an extraction under way is finished before the
  // console watch is told that all is done.
  workers.join();
  extraction.join();
  close_watch.finished();
  // What the stopped loop still holds is dropped with it, unrun; each
  // connection keeps `shared` alive until then.
  session.start_extract = nullptr;
}

}  // namespace grimkit::serve
