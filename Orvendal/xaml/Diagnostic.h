#pragma once

#include "Orvendal/metadata/Types.h"

#include <string>

namespace Orvendal::Xaml {

// Something a workspace could not open or read: the file, the failure code and a sentence for a person.
struct Diagnostic {
    std::string path;
    HRESULT hresult = 0;
    std::string message;

    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// A fact of one type that could not be read (a damaged blob, a missing row): the type keeps the fact at
// its empty value and lists the failure.
struct TypeError {
    HRESULT hresult = 0;
    std::string message;

    friend bool operator==(const TypeError&, const TypeError&) = default;
};

} // namespace Orvendal::Xaml
