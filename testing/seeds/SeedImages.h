#pragma once

#include "testing/writer/ImageWriter.h"

#include <string>
#include <vector>

namespace Orvendal::Hardening {

struct SeedImage {
    std::string name; // a file name without extension
    Testing::ImageWriter writer;
    bool loads = true; // false for the images the model refuses on purpose
};

// Writer-made images between them covering every attribute layout and property signature form the model
// reads, every kind of base type, the naming cases, and the table forms the writer can make (#- with Ptr
// tables, PE32+, wide heap indexes, unsorted attributes); also images the model refuses (no assembly, two
// public types of one name). Each is a valid image: what is odd in them is odd on purpose.
std::vector<SeedImage> SeedImages();

} // namespace Orvendal::Hardening
