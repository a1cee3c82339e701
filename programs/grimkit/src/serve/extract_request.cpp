// Extract selected: the entries the page picked, by index, written below
// -C DIR by grimkit extract itself. Each picked entry becomes an include
// pattern that takes exactly it (its path from the root, every pattern
// character escaped), so the selection rules, the names, the bytes and the
// refusals are extract's own.

#include <cstring>

#include "grimkit/extract.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/serve_api.h"
#include "platform/output_tree.h"
#include "serve/api_parts.h"

namespace grimkit {

namespace {

std::string escaped(std::string_view name) {
  std::string pattern;
  for (const char c : name) {
    if (std::strchr("?*[]\\", c) != nullptr && c != '\0') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Counts the files extract writes (its -v lines) and keeps its messages.
class ProgressConsole final : public grim::Console {
 public:
  explicit ProgressConsole(ExtractProgress& progress) : progress_(progress) {}
  void out(std::string_view text) override {
    std::lock_guard lock(progress_.mutex);
    for (const char c : text) progress_.files_written += c == '\n';
  }
  void err(std::string_view text) override {
    std::lock_guard lock(progress_.mutex);
    while (!text.empty()) {
      const auto end = text.find('\n');
      if (progress_.messages.size() < 1000) progress_.messages.emplace_back(text.substr(0, end));
      if (end == std::string_view::npos) break;
      text.remove_prefix(end + 1);
    }
  }

 private:
  ExtractProgress& progress_;
};

}  // namespace

namespace {

// "/" and the name with every pattern character escaped, put together in
// place: the release build's -Wrestrict takes the "/" + text form for
// overlapping copies.
std::string anchored(const std::string& name) {
  std::string pattern = escaped(name);
  pattern.insert(pattern.begin(), '/');
  return pattern;
}

}  // namespace

std::string exact_pattern(const ServedFile& file, std::size_t index) {
  switch (file.kind) {
    case FileKind::archive:
      return anchored(file.archive[index].path);  // a folder's path ends in "/": folders only, and all they hold
    case FileKind::bank:
      return anchored(sound_output_name(file.bank[index].name));
    case FileKind::texture:
      if (file.images.size() == 1) return anchored(output_stem(file.path));
      return anchored(texture_image_stem(file.images[index], file.images.size()));
    case FileKind::unknown:
      break;
  }
  return {};
}

bool parse_extract_request(const Catalog& catalog, std::string_view body, ExtractRequest& request) {
  request.files.clear();
  while (!body.empty()) {
    const auto end = body.find('\n');
    std::string_view line = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    if (line.empty()) continue;
    std::vector<std::size_t> numbers;
    for (bool more = true; more;) {  // every field a number: no empty one, no trailing space
      const auto space = line.find(' ');
      const auto number = serve::parse_index(line.substr(0, space));
      if (!number) return false;
      numbers.push_back(*number);
      more = space != std::string_view::npos;
      if (more) line.remove_prefix(space + 1);
    }
    if (numbers.size() < 2 || numbers[0] >= catalog.files.size()) return false;
    const ServedFile& file = *catalog.files[numbers[0]];
    for (std::size_t k = 1; k < numbers.size(); ++k)
      if (numbers[k] >= file.entry_count()) return false;
    request.files.emplace_back(numbers[0], std::vector<std::size_t>(numbers.begin() + 1, numbers.end()));
  }
  return !request.files.empty();
}

void run_extract_request(ServeSession& session, const ExtractRequest& request) {
  ProgressConsole console(session.extract);
  int status = 0;
  std::vector<std::string> inputs;
  for (const auto& file : session.catalog->files) inputs.push_back(file->path);
  std::string root = session.directory;
  if (!root.empty()) root += root.back() == '/' ? "." : "/.";
  grim::DiskTree tree;
  std::string error;
  const grim::InputFiles identities = grim::identify_inputs(inputs);
  if (!tree.open(root, true, &identities, error)) {
    console.err("grimkit: " + grim::printable(session.directory) + ": " + error + "\n");
    status = 1;
  }
  for (std::size_t k = 0; k < request.files.size() && error.empty(); ++k) {
    const ServedFile& file = *session.catalog->files[request.files[k].first];
    Options options;
    options.command = Command::extract;
    options.files = {file.path};
    options.directory = session.directory;
    options.jobs = session.jobs;
    options.verbose = true;
    for (const std::size_t entry : request.files[k].second) options.includes.push_back(exact_pattern(file, entry));
    ExtractSettings settings;
    settings.load = [&file](const std::string&, grim::ByteBuffer& bytes, std::string& why) {
      const auto source = file.bytes();
      if (!bytes.allocate(source.size())) {
        why = "not enough memory";
        return false;
      }
      std::copy(source.begin(), source.end(), bytes.data());
      return true;
    };
    status |= extract_into(tree, options, console, settings);
  }
  std::lock_guard lock(session.extract.mutex);
  session.extract.status = status;
  session.extract.running = false;
}

}  // namespace grimkit
