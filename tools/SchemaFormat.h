#pragma once

#include <string>

#include "OrderedRun.h"
#include "Orvendal/xaml/Workspace.h"

namespace Orvendal::Dump {

// --schema --json: one file of a workspace as one line of JSON Lines, newline included. A line that grows
// large may go out ahead in pieces as it is made: the facts of every type left are computed before the
// first piece goes out, so that running out of memory there (thrown) still leaves nothing printed. Should
// memory run out after a piece went out, the line ends after the last type written whole with the "error"
// and "hresult" of a file that failed, and cutShort says so.
struct SchemaLine {
    std::size_t typesWithErrors = 0; // types with a fact that could not be read (each lists its errors)
    bool wentAhead = false;          // some of it is printed already: what out holds is the rest
    bool cutShort = false;
};
SchemaLine AppendSchemaJsonLine(std::string& out, const std::string& file, const Xaml::XamlAssembly& assembly,
                                const WriteAhead& ahead);

// --schema: the readable tree of one file (ending with a blank line), with every fact of every visible
// type. Returns how many types have a fact that could not be read (those types list their errors).
std::size_t AppendSchemaTree(std::string& out, const std::string& file, const Xaml::XamlAssembly& assembly,
                             const Xaml::Workspace& workspace);

// --xmlns: one XML namespace of the workspace's table, as one line of JSON Lines or as a block of the tree
// (ending with a blank line).
void AppendXmlnsJsonLine(std::string& out, const Xaml::XmlNamespaceEntry& entry);
void AppendXmlnsTree(std::string& out, const Xaml::XmlNamespaceEntry& entry);

} // namespace Orvendal::Dump
