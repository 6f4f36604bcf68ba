#pragma once

#include <string>

#include "Report.h"

namespace Orvendal::Dump {

// Appends one line of JSON Lines for a file, newline included, in the tool's documented shape.
void AppendJsonLine(std::string& out, const FileReport& report);
void AppendJsonLine(std::string& out, const FileFailure& failure);

// Appends the readable tree of a file, ending with a blank line.
void AppendTree(std::string& out, const FileReport& report);

// The line for standard error about a file that could not be read.
std::string FailureLine(const FileFailure& failure);

// The lines for standard error about the types of a file that could not be read; none when all were.
std::string FailureLines(const FileReport& report);

} // namespace Orvendal::Dump
