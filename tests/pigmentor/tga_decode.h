#pragma once

// A small TGA reader of our own for the tests: decodes every kind of file
// the converter writes (types 1, 2, 9, 10; maps of 24 or 32 bits; either
// row order) into an upright RGBA picture, and says whether some packet
// runs on from one row into the next.

#include <string>

#include "ssh_fixture.h"

namespace pigmentor::test {

struct DecodedTga {
  bool ok = false;
  std::string error;
  fixture::Picture picture;
  int imageType = 0;
  bool packetCrossesRow = false;
  std::size_t trailingBytes = 0;  // after the pixel data
};

DecodedTga decode_tga(const fixture::Bytes& file);

}  // namespace pigmentor::test
