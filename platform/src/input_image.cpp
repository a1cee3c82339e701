#include "platform/input_image.h"

#include <limits>

#include "platform.h"

namespace grim {

InputImage::~InputImage() { release(); }

void InputImage::release() {
  if (mapped_ != nullptr) platform::unmap_input(mapped_, mapped_size_);
  mapped_ = nullptr;
  mapped_size_ = 0;
  buffer_.release();
}

bool InputImage::cut_seen() const { return mapped_ != nullptr && platform::input_view_cut(mapped_); }

bool InputImage::whole() const { return mapped_ == nullptr || platform::input_view_whole(mapped_, mapped_size_); }

WholeRead InputImage::load(InputFile& file) { return load(file, true); }

WholeRead InputImage::load_lazily(InputFile& file) { return load(file, false); }

void InputImage::forget_pages() {
  if (mapped_ != nullptr) platform::forget_input_pages(mapped_, mapped_size_);
}

WholeRead InputImage::load(InputFile& file, bool bring_in) {
  release();
  const std::uint64_t size = file.size();
  if (size > std::numeric_limits<std::size_t>::max()) return WholeRead::too_large;
  const auto length = static_cast<std::size_t>(size);
  const std::uint8_t* view = nullptr;
  if (length != 0 && platform::map_input(file.file_, length, bring_in, view)) {
    // The pages are in. A file cut before that (or while it happened) would
    // fault past its new end later on: it is read instead, which reports
    // the cut.
    std::uint64_t size_now = 0;
    if (platform::current_input_size(file.file_, size_now) && size_now >= size) {
      mapped_ = view;
      mapped_size_ = length;
      return WholeRead::done;
    }
    platform::unmap_input(view, length);
  }
  return read_whole(file, buffer_);
}

}  // namespace grim
