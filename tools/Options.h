#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvendal::Dump {

struct Options {
    bool help = false;
    bool json = false;
    bool link = false;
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
