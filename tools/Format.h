#pragma once

#include <string>

#include "Report.h"

namespace Orvendal::Dump {

// One line of JSON Lines per file, newline included, in the tool's documented shape.
std::string JsonLine(const FileReport& report);
std::string JsonLine(const FileFailure& failure);

// The readable tree of a file, ending with a blank line.
std::string Tree(const FileReport& report);

// The line for standard error about a file that could not be read.
std::string FailureLine(const FileFailure& failure);

} // namespace Orvendal::Dump
