#pragma once

// The page's files, built into the program (cmake/embed_files.cmake makes
// the table from programs/grimkit/web/).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace grimkit::serve {

struct EmbeddedFile {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;

}  // namespace grimkit::serve
