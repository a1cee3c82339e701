#include "common/output_file.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace grim {

namespace {
// How often create() removes what bears the name and tries again before it
// gives up: more than once only when something else keeps putting an object
// there at the same moment.
constexpr int kCreateAttempts = 4;
}  // namespace

OutputFile::~OutputFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void OutputFile::remember_error(int error) {
  // Some C libraries leave errno at 0 for a short write; say something useful.
  error_text_ = error != 0 ? std::strerror(error) : "write failed";
}

bool OutputFile::create(const char* path) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  error_text_.clear();  // an earlier file's failure says nothing about this one
  input_refusal_ = false;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    switch (platform::create_new_file(path, file_, error_text_)) {
      case platform::CreateResult::created:
        return true;
      case platform::CreateResult::failed:
        return false;
      case platform::CreateResult::name_taken:
        break;
    }
    // Something bears the name. Replace it, never write through it.
    platform::NameKind kind = platform::NameKind::nothing;
    FileIdentity identity;
    if (!platform::inspect_name(path, kind, identity, error_text_)) return false;
    if (kind == platform::NameKind::nothing) continue;  // gone meanwhile
    if (kind == platform::NameKind::folder) {
      error_text_ = std::strerror(EISDIR);
      return false;
    }
    if (inputs_ != nullptr && inputs_->contains(identity)) {
      error_text_ = kInputRefusalText;
      input_refusal_ = true;
      return false;
    }
    if (!platform::remove_name(path, error_text_)) return false;
  }
  error_text_ = std::strerror(EEXIST);
  return false;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (file_ == nullptr) return false;
  if (bytes.empty()) return true;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    remember_error(errno);
    return false;
  }
  return true;
}

bool OutputFile::close() {
  if (file_ == nullptr) return true;
  const bool earlier_failure = std::ferror(file_) != 0;
  errno = 0;
  const bool flush_failed = std::fflush(file_) != 0;
  const int flush_error = errno;
  errno = 0;
  const bool close_failed = std::fclose(file_) != 0;
  const int close_error = errno;
  file_ = nullptr;
  if (flush_failed) {
    remember_error(flush_error);
  } else if (close_failed) {
    remember_error(close_error);
  } else if (earlier_failure && error_text_.empty()) {
    remember_error(0);
  }
  return !(earlier_failure || flush_failed || close_failed);
}

bool identity_of_name(const char* path, FileIdentity& identity) {
  platform::NameKind kind = platform::NameKind::nothing;
  std::string error_text;
  return platform::inspect_name(path, kind, identity, error_text) && kind != platform::NameKind::nothing;
}

bool identity_of_file(const char* path, FileIdentity& identity) { return platform::follow_name(path, identity); }

}  // namespace grim
