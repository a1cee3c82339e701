#include "grimkit/extract.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bytes/output_budget.h"
#include "platform/same_file_names.h"
#include "platform/terminal.h"
#include "bytes/windows_names.h"
#include "grimkit/entries.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/glob.h"
#include "grimkit/input.h"
#include "grimkit/jobs.h"
#include "grimkit/texture_image.h"

namespace grimkit {

namespace {

constexpr const char* kDeviceNameText = "the name is reserved for a device";
constexpr const char* kNoEntryMatchedText = "no entry matched";
constexpr const char* kSameFileText = "%s: its name becomes the same file as %s on this system";

// One FILE of the command line, loaded and listed; the work items made from
// it share it, and it lives until the last of them has been written.
struct Input {
  std::string shown;  // the path as messages show it
  std::string stem;   // its folder or file name below the output folder
  grim::ByteBuffer bytes;
  FileKind kind = FileKind::unknown;
  std::vector<ArchiveEntry> archive;
  std::vector<BankEntry> bank;
  std::vector<TextureImageInfo> images;
  std::vector<std::size_t> selected;  // the entries (or images) to write, in order
  // The writer's: what this FILE may still write, and whether it has stopped
  // (workers look at it only to skip work whose result would be dropped).
  grim::OutputBudget budget{0};
  std::atomic<bool> stopped{false};
};

// What the writer takes, in input order: the opening of a FILE (its own
// messages and folder) or one of its entries.
struct Item {
  std::shared_ptr<Input> input;
  Outputs outputs;
  std::uint64_t entries_made_known = 0;  // the opening: how many entries follow
  bool is_entry = false;                 // one of those (the opening is none)
};

// The name an entry is selected by: its path inside the archive, a sound's
// file name without its extension, an image's file name without its extension.
// Each include that takes an entry is marked in `matched`.
void select_entries(Input& input, const Selection& selection, std::vector<bool>& matched) {
  auto take_if = [&](std::size_t index, std::string_view name, bool folder = false) {
    if (selection.selects(name, folder, &matched)) input.selected.push_back(index);
  };
  for (std::size_t i = 0; i < input.archive.size(); ++i) {
    std::string_view path = input.archive[i].path;
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    take_if(i, path, input.archive[i].folder);
  }
  for (std::size_t i = 0; i < input.bank.size(); ++i) take_if(i, sound_output_name(input.bank[i].name));
  if (input.images.size() == 1) {
    take_if(0, input.stem);
  } else {
    for (std::size_t i = 0; i < input.images.size(); ++i)
      take_if(i, texture_image_stem(input.images[i], input.images.size()));
  }
}

// Loads and lists one FILE; its own messages, and the folder it becomes when
// everything is written (an empty archive or bank still gives its folder),
// go to `opening`.
std::shared_ptr<Input> open_input(const std::string& path, const Selection& selection, const ExtractSettings& settings,
                                  std::vector<bool>& matched, Outputs& opening) {
  auto input = std::make_shared<Input>();
  input->shown = grim::printable(path);
  input->stem = output_stem(path);
  std::string error;
  const bool loaded = settings.load ? settings.load(path, input->bytes, error) : load_input(path, input->bytes, error);
  if (!loaded) {
    add_error(opening, input->shown + ": " + error);
    return input;
  }
  input->budget = grim::OutputBudget(settings.output_budget != 0 ? settings.output_budget
                                                                 : grim::output_budget_for(input->bytes.size()));
  input->kind = detect_kind(input->bytes.span());
  bool listed = false;
  bool is_folder = true;
  switch (input->kind) {
    case FileKind::archive:
      listed = list_archive(input->bytes.span(), input->archive, error);
      break;
    case FileKind::bank: {
      sdt::BankLayout layout{};
      listed = list_bank(input->bytes.span(), layout, input->bank, error);
      break;
    }
    case FileKind::texture:
      listed = list_texture_images(input->bytes.span(), input->images, error);
      is_folder = input->images.size() != 1;
      break;
    case FileKind::unknown:
      error = kUnknownKindText;
      break;
  }
  if (!listed) {
    add_error(opening, input->shown + ": " + error);
    return input;
  }
  if (selection.everything() && is_folder) {
    Output folder;
    folder.kind = Output::Kind::folder;
    folder.path = input->stem;
    opening.push_back(std::move(folder));
  }
  select_entries(*input, selection, matched);
  return input;
}

// Converts one entry of `input` into memory (on a worker thread).
Item convert_entry(const std::shared_ptr<Input>& input, std::size_t index, const Conversion& conversion) {
  Item item;
  item.input = input;
  item.is_entry = true;
  if (input->stopped) return item;
  switch (input->kind) {
    case FileKind::archive:
      convert_archive_entry(input->archive[index], input->stem, input->shown, conversion, item.outputs);
      break;
    case FileKind::bank:
      convert_bank_entry(input->bank[index], input->stem, input->shown, conversion.sound, item.outputs);
      break;
    case FileKind::texture: {
      const TextureImageInfo& image = input->images[index];
      const std::string stem = input->images.size() == 1
                                   ? input->stem
                                   : input->stem + "/" + texture_image_stem(image, input->images.size());
      convert_texture_image(input->bytes.span(), image, stem, input->shown, conversion.image, item.outputs,
                            conversion.threads);
      break;
    }
    case FileKind::unknown:
      break;
  }
  return item;
}

// Entries go to the workers in runs of consecutive ones, up to this many and
// about this many bytes: a hand-over between threads costs more than a
// small entry's conversion, and a run keeps the order of its entries.
constexpr std::size_t kRunEntries = 64;
constexpr std::uint64_t kRunBytes = 1 << 20;

// The bytes an entry brings to its conversion, for cutting runs.
std::uint64_t entry_bytes(const Input& input, std::size_t index) {
  switch (input.kind) {
    case FileKind::archive: return std::uint64_t{input.archive[index].size} + input.archive[index].stored;
    case FileKind::bank: return input.bank[index].data.size();
    case FileKind::texture: return 4 * std::uint64_t{input.images[index].width} * input.images[index].height;
    case FileKind::unknown: break;
  }
  return 0;
}

// What one hand-over carries: the opening of a FILE, or a run of its entries.
using Items = std::vector<Item>;

// Hands out the work: the opening of each FILE, then its selected entries.
// The ring calls next() under its lock, so a FILE is read and listed there,
// one after the other; what takes time per entry (decoding, converting) is
// the work itself, done unlocked.
class WorkSource {
 public:
  WorkSource(const std::vector<std::string>& files, const Selection& selection, const Conversion& conversion,
             const ExtractSettings& settings)
      : files_(files), selection_(selection), conversion_(conversion), settings_(settings),
        matched_(selection.includes.size(), false) {}

  // After the run: which includes took an entry of some FILE.
  const std::vector<bool>& matched() const { return matched_; }

  bool next(OrderedWork<Items>::Work& work) {
    if (current_ && next_entry_ < current_->selected.size()) {
      std::vector<std::size_t> run;
      std::uint64_t bytes = 0;
      while (next_entry_ < current_->selected.size() && run.size() < kRunEntries && (run.empty() || bytes < kRunBytes)) {
        const std::size_t index = current_->selected[next_entry_++];
        run.push_back(index);
        bytes += entry_bytes(*current_, index);
      }
      work = [input = current_, run = std::move(run), this] {
        Items items;
        for (const std::size_t index : run) items.push_back(convert_entry(input, index, conversion_));
        return items;
      };
      return true;
    }
    current_.reset();
    if (next_file_ == files_.size()) return false;
    Item opening;
    current_ = open_input(files_[next_file_++], selection_, settings_, matched_, opening.outputs);
    next_entry_ = 0;
    opening.input = current_;
    opening.entries_made_known = current_->selected.size();
    work = [opening = std::move(opening)]() mutable {
      Items items;
      items.push_back(std::move(opening));
      return items;
    };
    return true;
  }

 private:
  const std::vector<std::string>& files_;
  const Selection& selection_;
  const Conversion& conversion_;
  const ExtractSettings& settings_;
  std::size_t next_file_ = 0;
  std::shared_ptr<Input> current_;
  std::size_t next_entry_ = 0;
  std::vector<bool> matched_;
};

// Carries out the outputs of each item in order, on the calling thread: the
// folders on the way, the files through the tree, every message.
class Writer {
 public:
  Writer(grim::OutputTree& tree, const Options& options, grim::Console& console, ProgressLine& progress,
         grim::NameRule names)
      : tree_(tree), console_(console), progress_(progress), verbose_(options.verbose), names_(names) {
    if (options.directory != ".") {
      shown_root_ = grim::printable(options.directory);
      if (!shown_root_.empty() && shown_root_.back() != '/' && shown_root_.back() != '\\') shown_root_ += '/';
    }
  }

  void take(Item& item) {
    Input& input = *item.input;
    progress_.add_total(item.entries_made_known);
    std::uint64_t written = 0;
    for (const Output& output : item.outputs) {
      if (input.stopped) break;
      switch (output.kind) {
        case Output::Kind::error:
          report(output.text);
          break;
        case Output::Kind::folder:
          if (plain_path(output.path)) make_folders(input, output.path, true);
          break;
        case Output::Kind::file:
          if (write_file(input, output)) written += output.bytes.size();
          break;
      }
    }
    if (item.is_entry) progress_.entry_done(written);
  }

  bool failed() const { return failed_; }

  // One message on standard error; the run then ends with status 1.
  void report(const std::string& text) {
    failed_ = true;
    progress_.hide();
    console_.err("grimkit: " + text + "\n");
  }

 private:
  std::string shown(const std::string& path) const { return shown_root_ + grim::printable(path); }

  // Refuses what is no plain relative path, and names this system keeps for
  // devices; the names of archive entries were held to that already, the
  // names made from FILEs and sounds were not.
  bool plain_path(const std::string& path) {
    std::vector<std::string_view> components;
    std::string error;
    if (!grim::check_relative_path(path, components, error)) {
      report(shown(path) + ": " + error);
      return false;
    }
    for (std::string_view component : components) {
      if (grim::kSystemReservesDeviceNames && grim::is_windows_device_name(component)) {
        report(shown(path) + ": " + kDeviceNameText);
        return false;
      }
    }
    return true;
  }

  // A full disk (or quota) ends the FILE: every output after this one would
  // fail alike, each with a message of its own.
  static void stop_when_full(Input& input, const std::string& error) {
    if (grim::is_no_space_text(error)) input.stopped = true;
  }

  // Makes every folder on the way to `path` (and `path` itself when
  // `including_last`) that this run has not made yet. A folder that failed
  // is reported once; what lies below it fails without another message. A
  // folder the disk has no room for ends the FILE, as a file does.
  bool make_folders(Input& input, const std::string& path, bool including_last) {
    for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
      const bool last = end == std::string::npos;
      if (last && !including_last) return true;
      const std::string folder = path.substr(0, end);
      if (broken_.count(folder) != 0) {
        failed_ = true;
        return false;
      }
      if (made_.count(folder) == 0) {
        std::string error;
        if (!tree_.make_folder(folder, error)) {
          broken_.insert(folder);
          report(shown(folder) + ": " + error);
          stop_when_full(input, error);
          return false;
        }
        made_.insert(folder);
      }
      if (last) return true;
    }
  }

  // A file whose name this system takes for that of a file written before
  // under another spelling is refused, the first kept. A file that fails to
  // be written leaves nothing at its name; one that the disk has no room
  // for, whether to make its name or to hold its bytes, also ends its FILE,
  // as every entry after it would fail alike, one message each. Any other
  // failure ends only its own output. The FILEs after it are still tried, as
  // after every other failure: the space the removed file gave back, or a
  // folder of theirs on another volume, may take them.
  bool write_file(Input& input, const Output& output) {
    if (!plain_path(output.path) || !make_folders(input, output.path, false)) return false;
    if (const std::string* first = names_.other_spelling(output.path)) {
      report(grim::format_text(kSameFileText, output.text.c_str(), shown(*first).c_str()));
      return false;
    }
    if (!input.budget.take(output.bytes.size())) {
      report(grim::format_text("%s: stopping: the files would take more than %llu bytes, the most that a file "
                               "of %llu bytes may write",
                               output.text.c_str(),
                               static_cast<unsigned long long>(input.budget.limit()),
                               static_cast<unsigned long long>(input.bytes.size())));
      input.stopped = true;
      return false;
    }
    std::string error;
    bool made = false;  // a full disk ends the FILE whether or not the name was made
    if (!tree_.write_whole_file(output.path, output.bytes, made, error)) {
      report(shown(output.path) + ": " + error);
      stop_when_full(input, error);
      return false;
    }
    names_.add(output.path);
    if (verbose_) {
      progress_.hide();
      console_.out(shown(output.path) + "\n");
    }
    return true;
  }

  grim::OutputTree& tree_;
  grim::Console& console_;
  ProgressLine& progress_;
  bool verbose_;
  std::string shown_root_;          // what -v and messages put before a path below the output folder
  std::set<std::string> made_;      // folders made or found in this run
  std::set<std::string> broken_;    // folders that could not be made
  grim::SameFileNames names_;       // the files written, as this system tells names apart
  bool failed_ = false;
};

}  // namespace

int extract_into(grim::OutputTree& tree, const Options& options, grim::Console& console,
                 const ExtractSettings& settings) {
  const Selection selection{options.includes, options.excludes, kSystemGlobCase};
  const Conversion conversion{options.image, options.sound, options.deep, resolve_jobs(options.jobs)};
  ProgressLine progress(console, settings.progress, settings.clock, settings.columns);
  Writer writer(tree, options, console, progress, settings.names);
  WorkSource source(options.files, selection, conversion, settings);
  OrderedWork<Items>::run(
      resolve_jobs(options.jobs), [&](OrderedWork<Items>::Work& work) { return source.next(work); },
      [&](Items& items) {
        for (Item& item : items) writer.take(item);
      });
  // As tar names a member it was asked for and did not find.
  for (std::size_t k = 0; k < options.includes.size(); ++k)
    if (!source.matched()[k]) writer.report(grim::printable(options.includes[k]) + ": " + kNoEntryMatchedText);
  progress.finish();
  return writer.failed() ? 1 : 0;
}

int run_extract(const Options& options, grim::Console& console) {
  const grim::InputFiles inputs = grim::identify_inputs(options.files);
  // The whole of DIR is the user's own path and resolves as the shell would
  // resolve it, a link at its end included (as tar -C and cd take it): with
  // "/." behind it, its last component is "." in the folder it leads to.
  // Below that root the tree follows nothing. An empty DIR stays empty: it
  // names no folder (it must not become "/.").
  std::string root = options.directory;
  if (!root.empty()) root += root.back() == '/' ? "." : "/.";
  grim::DiskTree tree;
  std::string error;
  if (!tree.open(root, true, &inputs, error)) {
    console.errf("grimkit: %s: %s\n", grim::printable(options.directory).c_str(), error.c_str());
    return 1;
  }
  ExtractSettings settings;
  settings.progress = !options.quiet && grim::standard_error_is_terminal();
  if (settings.progress) settings.columns = grim::standard_error_columns();
  return extract_into(tree, options, console, settings);
}

}  // namespace grimkit
