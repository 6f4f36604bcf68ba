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

enum class ErrorOutput { File, Terminal };

// Runs the built orvendal-dump with these arguments, standard input empty, standard output to a file and
// standard error to a file or a pseudo-terminal, and waits for it.
ToolRun RunDump(const std::vector<std::string>& arguments, ErrorOutput errorOutput = ErrorOutput::File);
// The same for another program of the build.
ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   ErrorOutput errorOutput = ErrorOutput::File);

// The same with the tool's address space limited to that many KiB, as a container's memory limit would:
// threads and large allocations fail in it.
ToolRun RunDumpWithMemoryLimit(const std::vector<std::string>& arguments, unsigned long kibibytes);

// Whether a limit of the address space leaves the tool able to run: not in a build whose sanitizers
// reserve terabytes of it, as the tool is built like this test.
bool MemoryLimitsApply();

// Whether this machine lets a process open a pseudo-terminal.
bool PseudoTerminalsAvailable();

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
