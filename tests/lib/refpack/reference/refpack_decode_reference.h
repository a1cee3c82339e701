#pragma once

// The decoder's earlier form, kept as the reference for differential checks
// and side-by-side timing (refpack_decode_reference.cpp).

#include "refpack/refpack.h"

namespace refpack::reference {

RefpackResult refpack_decode_reference(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

}  // namespace refpack::reference
