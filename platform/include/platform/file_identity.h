#pragma once

// A file by identity rather than by name: the volume and the file's number on
// it (device and inode on POSIX systems, volume serial and file index on
// Windows). Two names, links or spellings of one file have one identity.

#include <cstdint>
#include <vector>

namespace grim {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The files a run reads. No output may be created or replaced where one of
// them is (DiskTree::create_file refuses it).
class InputFiles {
 public:
  void add(const FileIdentity& identity) { files_.push_back(identity); }
  bool contains(const FileIdentity& identity) const {
    for (const auto& file : files_)
      if (file == identity) return true;
    return false;
  }
  bool empty() const { return files_.empty(); }

 private:
  std::vector<FileIdentity> files_;
};

// The identity of the object that bears the name `path` itself, not following
// a final symbolic link. False when nothing bears the name.
bool identity_of_name(const char* path, FileIdentity& identity);

// The identity of the file that `path` leads to, following symbolic links:
// the file that opening the name would read. For protecting inputs that are
// not open yet (every texture on a command line). False when no file is there.
bool identity_of_file(const char* path, FileIdentity& identity);

}  // namespace grim
