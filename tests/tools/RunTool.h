#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Orvendal::Testing {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built orvendal-dump with these arguments, standard input empty, and waits for it.
ToolRun RunDump(const std::vector<std::string>& arguments);

// A fresh folder for one test, removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return m_Path / name; }

private:
    std::filesystem::path m_Path;
};

// The lines of a text, without their newlines; a last line without one counts too.
std::vector<std::string> Lines(const std::string& text);

} // namespace Orvendal::Testing
