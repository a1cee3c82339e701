#pragma once

// grimkit's words for the faults the format libraries return: one text for
// each fault, with the numbers it carries.

#include <string>

#include "png/png.h"
#include "png/png_read.h"
#include "tga/tga_read.h"
#include "vag/vag_encoder.h"
#include "vag/wav_reader.h"

namespace grimkit {

std::string fault_text(const png::PngWriteFault& fault);
std::string fault_text(const png::PngReadFault& fault);
std::string fault_text(const tga::TgaReadFault& fault);
std::string fault_text(const vag::WavFault& fault);
std::string fault_text(const vag::EncodeFault& fault);

}  // namespace grimkit
