#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/StrictJson.h"

namespace Orvendal::Testing {

// The members of the tool's JSON objects, in their documented order.
extern const std::vector<std::string> kFileKeys;
extern const std::vector<std::string> kTypeKeys;
extern const std::vector<std::string> kLinkedTypeKeys;
extern const std::vector<std::string> kPropertyKeys;

// Checks a line of orvendal-dump --json against what the model reads from the same file: every member of
// the file, of each type in order, and of each property.
void ExpectFileMatchesModel(const JsonValue& line, const std::filesystem::path& file);

// Each line of output parsed strictly; a line that is not JSON fails the test and is left out.
std::vector<JsonValue> ParseLines(const std::string& out);

// The type object of that full name in a line; throws std::out_of_range when it is not there.
const JsonValue& TypeNamed(const JsonValue& line, const std::string& fullName);

} // namespace Orvendal::Testing
