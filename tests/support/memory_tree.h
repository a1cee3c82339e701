#pragma once

// An output tree in memory for the tests: it keeps the rules of
// grim::OutputTree (a parent folder before anything in it, a folder refused
// where a file is and the other way round, inputs refused, one open file) and
// records every step, and a test can make any step fail with a text of its
// choice.

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/output_tree.h"

namespace grim::testing {

class MemoryTree final : public OutputTree {
 public:
  enum class Step { make_folder, create_file, write, close_file };
  struct Failure {
    Step step;
    std::string path;  // relative path the step is for ("" matches every path)
    std::string text;  // the error text the step returns
  };

  bool make_folder(std::string_view relative, std::string& error) override;
  bool create_file(std::string_view relative, std::string& error) override;
  bool write(std::span<const std::uint8_t> bytes, std::string& error) override;
  bool close_file(std::string& error) override;

  // Folders made, as given to make_folder() without a trailing "/" (the root
  // is "" and always there), and files with the bytes they were given,
  // including a file whose close failed.
  std::set<std::string> folders{""};
  std::map<std::string, std::vector<std::uint8_t>> files;
  // One line per successful step: "folder a", "create a/x", "close a/x".
  std::vector<std::string> steps;
  // Steps that fail; each fails every time it matches.
  std::vector<Failure> failures;
  // Relative names that bear one of the run's inputs.
  std::set<std::string> inputs;

  std::string text_of(const std::string& file) const;

 private:
  bool injected(Step step, const std::string& path, std::string& error) const;

  std::string open_;      // the open file's path
  bool is_open_ = false;
  bool failed_ = false;   // a write to the open file failed
};

}  // namespace grim::testing
