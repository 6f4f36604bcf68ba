#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvendal::Dump {

// What the tool prints: each file's model, each file's XAML schema in one workspace, or the workspace's
// table of XML namespaces.
enum class Mode { Model, Schema, Xmlns };

struct Options {
    bool help = false;
    bool json = false;
    bool link = false;
    Mode mode = Mode::Model;
    unsigned jobs = 0;  // 0: one per core
    std::vector<std::filesystem::path> references;
    std::vector<std::filesystem::path> paths;
};

// A command line the tool cannot run; its text says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options of argv[1..]; throws UsageError.
Options ParseArguments(std::span<char* const> arguments);

std::string HelpText(unsigned defaultJobs);

} // namespace Orvendal::Dump
