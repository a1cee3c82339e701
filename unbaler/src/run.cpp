/*
 * Takes the program from its command line to its exit status: the archive's start is checked, the
 * whole file is loaded into memory and closed, and the image goes to extract_archive. Both
 * check_archive and file_size put the file back to its start, which the step after each relies on.
 * Every error path returns 1.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "unbaler/extract.h"
#include "unbaler/unbaler.h"

namespace unbaler {
namespace {

// Closes the archive file when loading ends, however it ends.
struct FileCloser {
  // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The size of the open file, found by seeking to its end; -1 when it cannot be told.
long long file_size(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  const long long size = std::ftell(file);
  if (std::fseek(file, 0, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

bool check_archive(std::FILE* archive) {
  std::uint8_t start[8];
  // Reads one item of 8 bytes, so a shorter file gives 0 and its partly filled buffer is not
  // looked at.
  const bool whole = std::fread(start, sizeof start, 1, archive) == 1;
  std::fseek(archive, 0, SEEK_SET);
  return whole && is_vezoduza_start(start);
}

int run_unbaler(int argc, const char* const* argv) {
  std::printf("\t\tGrimspire VEZODUZA extractor by Brannoxvel\n");
  if (argc != 2) {
    std::fprintf(stderr, "Usage: Unbaler.exe <VEZODUZA.LNK>\n");
    return 1;
  }
  const char* const path = argv[1];

  FilePtr file(std::fopen(path, "rb"));
  if (!file) {
    std::fprintf(stderr, "Couldn't open %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  if (!check_archive(file.get())) {
    std::fprintf(stderr, "%s doesn't appear to be Grimspire's VEZODUZA archive.\n", path);
    return 1;
  }

  const long long size = file_size(file.get());
  if (size < 0) {
    std::fprintf(stderr, "Couldn't read %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  std::unique_ptr<std::uint8_t[]> archiveImage;
  try {
    // The bytes start out uninitialised; fread must fill them all or the run ends below.
    archiveImage = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Couldn't allocate %llu bytes for loading the file into memory\n", size);
    return 1;
  }
  // Cleared so that a short read that sets no error is told as an early end, not with a stale
  // errno.
  errno = 0;
  const std::size_t got = std::fread(archiveImage.get(), 1, static_cast<std::size_t>(size), file.get());
  if (got != static_cast<std::size_t>(size)) {
    std::fprintf(stderr, "Couldn't read %s: %s\n", path,
                 errno != 0 ? std::strerror(errno) : "the file ended early");
    return 1;
  }
  file.reset();

  DiskSink disk;
  // The span only borrows archiveImage, so the array must stay allocated until extract_archive
  // returns.
  Extraction extraction(std::span<const std::uint8_t>(archiveImage.get(), static_cast<std::size_t>(size)),
                        disk);
  if (!extract_archive(extraction, path)) return 1;
  archiveImage.reset();
  std::printf("The archive has been successfully extracted.\n");
  return 0;
}

}  // namespace unbaler
