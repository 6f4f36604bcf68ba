#pragma once

#include <string>

#include "Orvendal/xaml/Workspace.h"

namespace Orvendal::Dump {

// --schema: one file of a workspace, as one line of JSON Lines (newline included) or as the readable
// tree (ending with a blank line). Both compute every fact of every visible type; they return how many
// types have a fact that could not be read (those types list their errors).
std::size_t AppendSchemaJsonLine(std::string& out, const std::string& file, const Xaml::XamlAssembly& assembly);
std::size_t AppendSchemaTree(std::string& out, const std::string& file, const Xaml::XamlAssembly& assembly,
                             const Xaml::Workspace& workspace);

// --xmlns: one XML namespace of the workspace's table, as one line of JSON Lines or as a block of the tree
// (ending with a blank line).
void AppendXmlnsJsonLine(std::string& out, const Xaml::XmlNamespaceEntry& entry);
void AppendXmlnsTree(std::string& out, const Xaml::XmlNamespaceEntry& entry);

} // namespace Orvendal::Dump
