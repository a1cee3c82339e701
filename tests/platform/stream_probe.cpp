// A small program over the support library's process-wide pieces, which a
// test can only watch from outside: the standard streams at start and at
// exit, the console's order of the two streams.
//   common_stream_probe order
//   common_stream_probe streams <file> <status>   open the streams, write <file>, print, finish with <status>
//   common_stream_probe quiet                     open the streams, print nothing, finish with 0
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/output_tree.h"
#include "platform/standard_streams.h"

namespace {

int order() {
  grim::Console& console = grim::standard_console();
  console.out("banner\n\n");
  console.out("Working on a...");
  console.err("\n\tsomething failed\n");
  console.outf("Working on %s...", "b");
  console.out("done\n");
  console.errf("a warning %d\n", 2);
  console.out("closing\n");
  return grim::finish_standard_output(0);
}

int streams(const char* path, int status) {
  grim::open_closed_standard_streams();
  // The file is made before anything is printed, so that it would take a
  // standard descriptor that was left closed.
  const std::filesystem::path name(path);
  const std::string folder = name.has_parent_path() ? name.parent_path().string() : ".";
  grim::DiskTree tree;
  std::string error;
  if (!tree.open(folder, false, nullptr, error) || !tree.create_file(name.filename().string(), error)) return 3;
  grim::standard_console().out("words on standard output\n");
  grim::standard_console().err("a warning on standard error\n");
  const std::string_view text = "the file's own bytes\n";
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!tree.write(bytes, error) || !tree.close_file(error)) return 4;
  return grim::finish_standard_output(status);
}

int quiet() {
  grim::open_closed_standard_streams();
  return grim::finish_standard_output(0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "order" && argc == 2) return order();
  if (mode == "streams" && argc == 4) return streams(argv[2], std::atoi(argv[3]));
  if (mode == "quiet" && argc == 2) return quiet();
  return 100;
}
