#pragma once

// The previous form of refpack_decode, for side-by-side timing only.

#include "refpack/refpack.h"

namespace refpack::previous {

RefpackResult refpack_decode_previous(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

}  // namespace refpack::previous
