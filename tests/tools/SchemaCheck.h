#pragma once

#include <string>
#include <vector>

#include "Orvendal/xaml/Workspace.h"
#include "tests/tools/StrictJson.h"

namespace Orvendal::Testing {

// The members of --schema's and --xmlns's JSON objects, in their documented order.
extern const std::vector<std::string> kSchemaFileKeys;
extern const std::vector<std::string> kSchemaTypeKeys; // "errors" follows only on a type with errors
extern const std::vector<std::string> kXmlnsLineKeys;

// Checks a line of orvendal-dump --schema --json against what the library answers for the same assembly
// of a workspace opened alike: every member of the file, of each type in order and of each member, in
// the documented order.
void ExpectSchemaLineMatches(const JsonValue& line, const std::string& file, const Xaml::XamlAssembly& assembly);

// Checks a line of orvendal-dump --xmlns --json against one entry of the workspace's table.
void ExpectXmlnsLineMatches(const JsonValue& line, const Xaml::XmlNamespaceEntry& entry);

// Strings of a JSON array of strings.
std::vector<std::string> TextsOf(const JsonValue& array);

} // namespace Orvendal::Testing
