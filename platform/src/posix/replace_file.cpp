#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/output_tree.h"
#include "platform/replace_file.h"

namespace grim {
namespace {

FileIdentity identity_of(const struct stat& facts) {
  return {static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino)};
}

bool fail(std::string& error, int number) {
  error = std::strerror(number);
  return false;
}

bool write_all(int fd, std::span<const std::uint8_t> bytes, std::string& error) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(error, errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

bool replace_file(const std::string& path, std::span<const std::uint8_t> bytes, const InputFiles* inputs,
                  std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string folder_path = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return fail(error, EISDIR);
  const int folder = ::open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return fail(error, errno);

  bool done = false;
  struct stat facts {};
  if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0) {
    struct stat followed {};
    const bool leads_to_input =
        ::fstatat(folder, name.c_str(), &followed, 0) == 0 && inputs != nullptr && inputs->contains(identity_of(followed));
    if (S_ISDIR(facts.st_mode)) {
      fail(error, EISDIR);
    } else if (leads_to_input || (inputs != nullptr && inputs->contains(identity_of(facts)))) {
      error = kInputRefusalText;
    } else {
      done = true;
    }
  } else if (errno == ENOENT) {
    done = true;
  } else {
    fail(error, errno);
  }
  if (!done) {
    ::close(folder);
    return false;
  }

  std::random_device seed;
  std::string temporary;
  int file = -1;
  for (int attempt = 0; attempt < 100 && file < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(seed()));
    temporary = "." + name + "." + suffix + ".part";
    file = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0 && errno != EEXIST) break;
  }
  if (file < 0) {
    fail(error, errno);
    ::close(folder);
    return false;
  }
  bool written = write_all(file, bytes, error);
  if (written && ::fsync(file) != 0) written = fail(error, errno);
  if (::close(file) != 0 && written) written = fail(error, errno);
  if (written && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) written = fail(error, errno);
  if (!written) ::unlinkat(folder, temporary.c_str(), 0);
  ::close(folder);
  return written;
}

}  // namespace grim
