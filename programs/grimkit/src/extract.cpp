#include "grimkit/extract.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bytes/output_budget.h"
#include "platform/input_file.h"
#include "platform/input_image.h"
#include "platform/same_file_names.h"
#include "platform/terminal.h"
#include "bytes/windows_names.h"
#include "grimkit/entries.h"
#include "grimkit/extract_outputs.h"
#include "grimkit/glob.h"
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
  // Its bytes: the file mapped, its pages read as the entries need them
  // (`image`), or what settings.load gave (`loaded`).
  grim::InputFile file;  // kept open to see whether it was cut while mapped
  grim::InputImage image;
  grim::ByteBuffer loaded;
  std::span<const std::uint8_t> bytes;
  FileKind kind = FileKind::unknown;
  std::vector<ArchiveEntry> archive;
  std::vector<BankEntry> bank;
  std::vector<TextureImageInfo> images;
  std::vector<std::size_t> selected;  // the entries (or images) to write, in order
  // The writer's: what this FILE may still write, and whether it has stopped
  // (workers look at it only to skip work whose result would be dropped).
  // `stopped` is set where the writer decides it, in order; `ended` once the
  // report has come to the output it stopped at.
  grim::OutputBudget budget{0};
  std::atomic<bool> stopped{false};
  bool ended = false;
  std::size_t entries_reported = 0;
  bool cut_told = false;
  std::uint64_t bytes_since_forget = 0;  // entry bytes reported since its pages were last let go of
};

// What became of one output: noted where it is planned or written, told by
// the report in order.
struct Outcome {
  enum class Step { none, to_write, written, failed };
  Step step = Step::none;
  std::string message;      // told on standard error behind "grimkit: "
  bool failed = false;      // the run ends with status 1 (with or without a message)
  bool stops = false;       // its FILE ends at this output
  bool by_worker = false;   // written by a worker, told and named by the report
  bool identity_known = false;
  grim::FileIdentity identity;  // a worker's file, to take back if its FILE ended before it
};

// What the writer takes, in input order: the opening of a FILE (its own
// messages and folder) or one of its entries.
struct Item {
  std::shared_ptr<Input> input;
  Outputs outputs;
  std::vector<Outcome> outcomes;         // one per output, once planned
  std::uint64_t entries_made_known = 0;  // the opening: how many entries follow
  bool is_entry = false;                 // one of those (the opening is none)
  std::uint64_t entry_bytes = 0;         // an entry: what it brings (entry_bytes)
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

// Maps one FILE of the command line (or reads it, where it cannot be
// mapped), in the words of load_input.
bool map_file(const std::string& path, grim::InputFile& file, grim::InputImage& image, std::string& error) {
  if (!file.open(path.c_str())) {
    error = file.error_text();
    return false;
  }
  switch (image.load_on_demand(file)) {
    case grim::WholeRead::done:
      return true;
    case grim::WholeRead::too_large:
    case grim::WholeRead::no_memory:
      error = grim::format_text("couldn't allocate %llu bytes to read it", static_cast<unsigned long long>(file.size()));
      return false;
    case grim::WholeRead::read_failed:
      error = file.error_text();
      return false;
  }
  return false;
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
  const bool loaded = settings.load ? settings.load(path, input->loaded, error) : map_file(path, input->file, input->image, error);
  if (!loaded) {
    add_error(opening, input->shown + ": " + error);
    return input;
  }
  input->bytes = settings.load ? input->loaded.span() : input->image.span();
  input->budget = grim::OutputBudget(settings.output_budget != 0 ? settings.output_budget
                                                                 : grim::output_budget_for(input->bytes.size()));
  input->kind = detect_kind(input->bytes);
  bool listed = false;
  bool is_folder = true;
  switch (input->kind) {
    case FileKind::archive: {
      // The pages the listing read go now and then, so that a large archive
      // is never held whole.
      constexpr unsigned kListedBetweenReleases = 256;
      unsigned listed_files = 0;
      listed = list_archive(input->bytes, input->archive, error, [&] {
        if (++listed_files % kListedBetweenReleases == 0) input->image.release_pages_read();
      });
      break;
    }
    case FileKind::bank: {
      sdt::BankLayout layout{};
      listed = list_bank(input->bytes, layout, input->bank, error);
      break;
    }
    case FileKind::texture:
      listed = list_texture_images(input->bytes, input->images, error);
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
  // The listing read the file's tables all over it; the entries bring in
  // what they need as they are converted.
  input->image.release_pages_read();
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
      convert_texture_image(input->bytes, image, stem, input->shown, conversion.image, item.outputs,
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

  bool next(StagedWork<Items>::Work& work) {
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
        for (const std::size_t index : run) {
          items.push_back(convert_entry(input, index, conversion_));
          items.back().entry_bytes = entry_bytes(*input, index);
        }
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

using Route = StagedWork<Items>::Route;

// The bytes of outputs made and waiting to be written, past which no worker
// starts another run of entries: a share for the run and one per worker.
// While one large entry is being made, the workers after it go on only as
// far as this lets them (its outputs must be planned before theirs).
constexpr std::size_t kHeldBytes = 32 << 20;
constexpr std::size_t kHeldBytesPerJob = 4 << 20;

// The bytes a made run holds: its files' bytes, whether they own them or
// they are a stored entry's pages of the mapped FILE (which stay in memory
// once read until they are let go of).
std::size_t held_bytes(const Items& items) {
  std::size_t bytes = 0;
  for (const Item& item : items)
    for (const Output& output : item.outputs) bytes += output.bytes.size();
  return bytes;
}

// Carries out the outputs of each item. Everything that decides what a later
// output meets is done in input order on the calling thread, by the plan:
// the messages of failed entries, the folders on the way, the names this
// system would take for an earlier file's, and the output budget. A file
// goes to a worker to be written on a twin of the tree, unless it must
// follow a file still being written (the same name, or a folder at its
// name: "the last one wins" and every refusal stay as one thread has them),
// or the disk was found full: those, and every file when the tree has no
// twins, are written by the plan itself once every earlier item has been
// told. The report then tells each item in order: its messages, the -v
// lines, the progress. So the files and the messages are the same for
// every number of jobs.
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

  // Twins of the tree for `jobs` workers; none (every file written by the
  // plan) when the tree has none or one cannot be made.
  void make_twins(unsigned jobs) {
    if (jobs <= 1) return;
    for (unsigned i = 0; i < jobs; ++i) {
      std::string ignored;
      std::unique_ptr<grim::OutputTree> twin = tree_.twin(ignored);
      if (!twin) {
        twins_.clear();
        return;
      }
      twins_.push_back(std::move(twin));
    }
  }

  Route plan(Items& items, bool earlier_open) {
    const bool ordered = twins_.empty() || disk_full_.load() || needs_order(items);
    if (ordered && earlier_open) return Route::after_earlier;
    bool hands_out = false;
    for (Item& item : items) hands_out = plan_item(item, ordered) || hands_out;
    return hands_out ? Route::to_worker : Route::finished;
  }

  // On worker `worker`: the files the plan handed out, in their order. A
  // file the disk had no room for ends its FILE: what follows is left.
  void write(Items& items, unsigned worker) {
    grim::OutputTree& tree = *twins_[worker];
    bool full = false;
    for (Item& item : items) {
      for (std::size_t k = 0; k < item.outcomes.size(); ++k) {
        Outcome& outcome = item.outcomes[k];
        if (outcome.step != Outcome::Step::to_write) continue;
        if (full) {
          outcome.step = Outcome::Step::none;
        } else if (write_to(tree, item.outputs[k], outcome)) {
          outcome.identity_known = tree.last_file_identity(outcome.identity);
        } else if (outcome.stops) {
          full = true;
          disk_full_.store(true);
        }
      }
    }
  }

  void report(Items& items) {
    for (Item& item : items) report_item(item);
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

  // Whether any output of `items` must follow a file still being written:
  // one of the same name (or of a name this system takes for it), a folder
  // to make at a file's name, or the like within the items themselves.
  bool needs_order(const Items& items) const {
    std::set<std::u16string> files;
    std::set<std::u16string> folders;
    auto new_folder = [&](std::string_view folder) {
      if (made_.count(std::string(folder)) != 0 || broken_.count(std::string(folder)) != 0) return false;
      const std::u16string key = names_.key(folder);
      folders.insert(key);
      return pending_.count(key) != 0 || files.count(key) != 0;
    };
    for (const Item& item : items) {
      for (const Output& output : item.outputs) {
        if (output.kind == Output::Kind::error) continue;
        const std::string& path = output.path;
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
          if (new_folder(std::string_view(path).substr(0, slash))) return true;
        if (output.kind == Output::Kind::folder) {
          if (new_folder(path)) return true;
          continue;
        }
        const std::u16string key = names_.key(path);
        if (pending_.count(key) != 0 || folders.count(key) != 0 || !files.insert(key).second) return true;
      }
    }
    return false;
  }

  // Plans one item's outputs in order (see Writer); true when it hands a
  // file to the workers.
  bool plan_item(Item& item, bool ordered) {
    Input& input = *item.input;
    item.outcomes.assign(item.outputs.size(), Outcome{});
    bool hands_out = false;
    for (std::size_t k = 0; k < item.outputs.size() && !input.stopped; ++k) {
      const Output& output = item.outputs[k];
      Outcome& outcome = item.outcomes[k];
      switch (output.kind) {
        case Output::Kind::error:
          refuse(outcome, output.text);
          break;
        case Output::Kind::folder:
          if (plain_path(output.path, outcome)) make_folders(output.path, true, outcome);
          if (outcome.stops) input.stopped = true;
          break;
        case Output::Kind::file:
          if (!may_write(input, output, outcome)) {
            // refused: the report tells why
          } else if (!ordered) {
            outcome.step = Outcome::Step::to_write;
            outcome.by_worker = true;
            ++pending_[names_.key(output.path)];
            hands_out = true;
          } else if (write_to(tree_, output, outcome)) {
            names_.add(output.path);
          }
          if (outcome.stops) input.stopped = true;
          break;
      }
    }
    return hands_out;
  }

  // Tells one item in order. Once its FILE has ended, a file a worker wrote
  // for it is taken back and nothing more is told: one thread would never
  // have written it.
  void report_item(Item& item) {
    Input& input = *item.input;
    progress_.add_total(item.entries_made_known);
    std::uint64_t written = 0;
    for (std::size_t k = 0; k < item.outcomes.size(); ++k) {
      Outcome& outcome = item.outcomes[k];
      const Output& output = item.outputs[k];
      if (outcome.by_worker) release_pending(output.path);
      if (input.ended) {
        take_back(output, outcome);
        continue;
      }
      if (!outcome.message.empty()) report(outcome.message);
      if (outcome.failed) failed_ = true;
      if (outcome.step == Outcome::Step::written) {
        written += output.bytes.size();
        if (outcome.by_worker) names_.add(output.path);
        if (verbose_) {
          progress_.hide();
          console_.out(shown(output.path) + "\n");
        }
      }
      if (outcome.stops) input.ended = input.stopped = true;
    }
    if (item.is_entry) progress_.entry_done(written);
    if (item.is_entry) ++input.entries_reported;
    read_so_far(input, item.entry_bytes);
  }

  // Lets go of the pages of a FILE read so far every so often, so that the
  // run holds only what the entries in hand need; tells once, after its
  // last entry (or its opening, when it has none), that the FILE was cut
  // while it was read.
  void read_so_far(Input& input, std::uint64_t bytes) {
    input.bytes_since_forget += bytes;
    if (input.bytes_since_forget >= kForgetBytes) {
      input.image.release_pages_read();
      input.bytes_since_forget = 0;
    }
    if (input.entries_reported == input.selected.size() && !input.cut_told && was_cut(input)) {
      input.cut_told = true;
      report(input.shown + ": " + grim::kEndedEarlyText);
    }
  }

  // Whether the mapped FILE lost pages while it was read: a read that met
  // one (cut_seen), or, since a write straight from a lost page fails
  // without touching it here, a file that no longer reaches its last byte.
  static bool was_cut(Input& input) {
    if (!input.image.is_mapped()) return false;
    if (input.image.cut_seen()) return true;
    std::uint8_t last = 0;
    return input.file.read_at(input.file.size() - 1, {&last, 1}) != 1;
  }
  static constexpr std::uint64_t kForgetBytes = 32 << 20;

  void release_pending(const std::string& path) {
    const auto found = pending_.find(names_.key(path));
    if (found != pending_.end() && --found->second == 0) pending_.erase(found);
  }

  void take_back(const Output& output, const Outcome& outcome) {
    if (!outcome.by_worker || outcome.step != Outcome::Step::written || !outcome.identity_known) return;
    std::string ignored;
    tree_.remove_written_file(output.path, outcome.identity, ignored);
  }

  void refuse(Outcome& outcome, std::string text) {
    outcome.failed = true;
    if (outcome.message.empty()) outcome.message = std::move(text);
  }

  // Refuses what is no plain relative path, and names this system keeps for
  // devices; the names of archive entries were held to that already, the
  // names made from FILEs and sounds were not.
  bool plain_path(const std::string& path, Outcome& outcome) {
    std::vector<std::string_view> components;
    std::string error;
    if (!grim::check_relative_path(path, components, error)) {
      refuse(outcome, shown(path) + ": " + error);
      return false;
    }
    for (std::string_view component : components) {
      if (grim::kSystemReservesDeviceNames && grim::is_windows_device_name(component)) {
        refuse(outcome, shown(path) + ": " + kDeviceNameText);
        return false;
      }
    }
    return true;
  }

  // Makes every folder on the way to `path` (and `path` itself when
  // `including_last`) that this run has not made yet. A folder that failed
  // is reported once; what lies below it fails without another message. A
  // folder the disk has no room for ends the FILE, as a file does.
  bool make_folders(const std::string& path, bool including_last, Outcome& outcome) {
    for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
      const bool last = end == std::string::npos;
      if (last && !including_last) return true;
      const std::string folder = path.substr(0, end);
      if (broken_.count(folder) != 0) {
        outcome.failed = true;
        return false;
      }
      if (made_.count(folder) == 0) {
        std::string error;
        if (!tree_.make_folder(folder, error)) {
          broken_.insert(folder);
          refuse(outcome, shown(folder) + ": " + error);
          outcome.stops = grim::is_no_space_text(error);  // a full disk ends the FILE, as for a file
          return false;
        }
        made_.insert(folder);
      }
      if (last) return true;
    }
  }

  // A file whose name this system takes for that of a file written before
  // under another spelling is refused, the first kept; so is a file past
  // its FILE's output budget, which ends the FILE.
  bool may_write(Input& input, const Output& output, Outcome& outcome) {
    if (!plain_path(output.path, outcome) || !make_folders(output.path, false, outcome)) return false;
    if (const std::string* first = names_.other_spelling(output.path)) {
      refuse(outcome, grim::format_text(kSameFileText, output.text.c_str(), shown(*first).c_str()));
      return false;
    }
    if (!input.budget.take(output.bytes.size())) {
      refuse(outcome, grim::format_text("%s: stopping: the files would take more than %llu bytes, the most that a "
                                        "file of %llu bytes may write",
                                        output.text.c_str(), static_cast<unsigned long long>(input.budget.limit()),
                                        static_cast<unsigned long long>(input.bytes.size())));
      outcome.stops = true;
      return false;
    }
    return true;
  }

  // A file that fails to be written leaves nothing at its name; one that
  // the disk has no room for, whether to make its name or to hold its bytes,
  // also ends its FILE, as every entry after it would fail alike, one
  // message each. Any other failure ends only its own output. The FILEs
  // after it are still tried, as after every other failure: the space the
  // removed file gave back, or a folder of theirs on another volume, may
  // take them. Runs on the plan's thread with the tree, or on a worker with
  // its twin.
  bool write_to(grim::OutputTree& tree, const Output& output, Outcome& outcome) const {
    std::string error;
    bool made = false;
    if (!tree.write_whole_file(output.path, output.bytes, made, error)) {
      outcome.step = Outcome::Step::failed;
      outcome.failed = true;
      outcome.message = shown(output.path) + ": " + error;
      outcome.stops = grim::is_no_space_text(error);  // made or not
      return false;
    }
    outcome.step = Outcome::Step::written;
    return true;
  }

  grim::OutputTree& tree_;
  grim::Console& console_;
  ProgressLine& progress_;
  bool verbose_;
  std::string shown_root_;          // what -v and messages put before a path below the output folder
  std::set<std::string> made_;      // folders made or found in this run
  std::set<std::string> broken_;    // folders that could not be made
  grim::SameFileNames names_;       // the files written and told, as this system tells names apart
  std::map<std::u16string, int> pending_;  // the files handed to the workers and not told yet, by name
  std::vector<std::unique_ptr<grim::OutputTree>> twins_;  // one per worker
  std::atomic<bool> disk_full_{false};  // a worker's file found no room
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
  const unsigned jobs = resolve_jobs(options.jobs);
  writer.make_twins(jobs);
  const StagedWork<Items>::Steps steps{
      [&](StagedWork<Items>::Work& work) { return source.next(work); },
      [&](Items& items, bool earlier_open) { return writer.plan(items, earlier_open); },
      [&](Items& items, unsigned worker) { writer.write(items, worker); },
      [&](Items& items) { writer.report(items); }, held_bytes};
  // Many items in hand per worker, so that the workers go on while a large
  // entry before them is still being made; what they hold is bounded by the
  // bytes of the outputs made and not yet written, not by the count.
  StagedWork<Items>::run(jobs, 16 * std::size_t{jobs}, kHeldBytes + jobs * kHeldBytesPerJob, steps);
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
