#pragma once

// The pieces of serve's answers that api.cpp routes to (api_entries.cpp):
// what a request's path names, and the answer for each kind of thing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grimkit/serve_api.h"

namespace grimkit::serve {

// A request's path cut at "/" into its parts, and its query's values.
struct Target {
  std::vector<std::string_view> parts;  // "/api/files/0" gives "api", "files", "0"
  std::string token;                    // grimkit_token=
  std::optional<std::size_t> start;     // start=
  std::optional<std::size_t> count;     // count=
  bool download = false;                // download=1: an attachment
  bool valid = true;                    // false: a part or a value that is not allowed
};

// Cuts `target`. A "%" anywhere in the path (no encoded byte ever names
// anything here), a "\\", an empty part other than a final "/" or a query
// value out of its form leave `valid` false.
Target parse_target(std::string_view target);

// A decimal index of at most nine digits; nothing else.
std::optional<std::size_t> parse_index(std::string_view text);

ApiResponse json_answer(std::string json);
ApiResponse error_answer(unsigned status, std::string_view message);
ApiResponse bytes_answer(std::vector<std::uint8_t> bytes, const char* content_type);

// /api/files, /api/files/F and everything below it: `parts` from "files" on.
// What one answer unpacks, decodes and sends is held to `answer_budget`
// bytes (0: grim::output_budget_for the served file's size, what grimkit
// extract may write for it); beyond it the answer is a 422.
ApiResponse answer_files(const Catalog& catalog, const Target& target, std::uint64_t answer_budget);

}  // namespace grimkit::serve
