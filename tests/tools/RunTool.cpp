/*
 * Starts a program with posix_spawn, captures its two output streams and waits for it to end. The
 * public Run functions only build the word list, program name first, and hand it to the inner Run,
 * which owns a temporary folder for the captured files and, when asked, a pseudo-terminal for
 * standard error. Files are read after the child has ended, while a terminal is drained as the
 * child runs. The folder and the terminal last only as long as that call.
 */
#include "tests/tools/RunTool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace Orvendal::Testing {
namespace {

std::string ReadAll(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TempFolder::TempFolder()
{
    // mkdtemp replaces the six trailing X characters in place, so the pattern has to be writable
    // and holds the real path once the call succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvendal-dump-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_Path = pattern;
}

TempFolder::~TempFolder()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
}

// The controlling side of a pseudo-terminal, with the path of its other side.
class PseudoTerminal {
public:
    PseudoTerminal() : m_Fd(posix_openpt(O_RDWR | O_NOCTTY))
    {
        if (m_Fd < 0 || grantpt(m_Fd) != 0 || unlockpt(m_Fd) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // ptsname may return a pointer to static storage, so the path is copied at once.
        m_Path = ptsname(m_Fd);
    }
    ~PseudoTerminal() { close(m_Fd); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Path() const { return m_Path; }

    // What the other side wrote and nobody read yet.
    std::string Drain() const
    {
        std::string text;
        char buffer[4096];
        for (;;) {
            // A zero timeout makes poll return immediately, so read is reached only when bytes are
            // waiting and does not block.
            pollfd ready{m_Fd, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0 || !(ready.revents & POLLIN))
                return text;
            const ssize_t got = read(m_Fd, buffer, sizeof buffer);
            if (got <= 0)
                return text;
            text.append(buffer, static_cast<std::size_t>(got));
        }
    }

private:
    int m_Fd;
    std::string m_Path;
};

bool PseudoTerminalsAvailable()
{
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

namespace {

ToolRun Run(const std::string& program, std::vector<std::string> words, ErrorOutput errorOutput)
{
    // Output goes to files rather than pipes, so that a large output cannot stall the child.
    const TempFolder capture;
    const std::string outFile = (capture / "out").string();
    const std::string errFile = (capture / "err").string();
    std::optional<PseudoTerminal> terminal;
    if (errorOutput == ErrorOutput::Terminal)
        terminal.emplace();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // O_NOCTTY keeps this from becoming the child's controlling terminal.
    if (terminal)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal->Path().c_str(), O_RDWR | O_NOCTTY, 0);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // The pointers lead into words, which must stay unchanged until posix_spawn returns.
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawn does not search PATH, and it returns its error number instead of setting errno.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + program);

    // The terminal is read while the child runs, so that it never waits for room to write.
    ToolRun run;
    int status = 0;
    for (;;) {
        // With files this call blocks. With a terminal it returns 0 while the child runs, and the
        // loop drains and sleeps a millisecond.
        const pid_t ended = waitpid(child, &status, terminal ? WNOHANG : 0);
        // Draining after waitpid lets the pass that sees the child end also collect its last
        // output.
        if (terminal)
            run.err += terminal->Drain();
        if (ended == child || (ended < 0 && errno != EINTR))
            break;
        if (terminal)
            usleep(1000);
    }
    // Death by a signal is reported as a shell does it: signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = ReadAll(outFile);
    if (!terminal)
        run.err = ReadAll(errFile);
    return run;
}

} // namespace

ToolRun RunDump(const std::vector<std::string>& arguments, ErrorOutput errorOutput)
{
    std::vector<std::string> words{ORVENDAL_DUMP};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Run(ORVENDAL_DUMP, std::move(words), errorOutput);
}

ToolRun RunProgram(const std::string& program, const std::vector<std::string>& arguments, ErrorOutput errorOutput)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Run(program, std::move(words), errorOutput);
}

// After -c and the script, sh takes the next word as $0 and the rest as $@, so arguments with
// spaces stay whole.
ToolRun RunDumpWithMemoryLimit(const std::vector<std::string>& arguments, unsigned long kibibytes)
{
    // The shell sets the limit on itself and becomes the tool, which keeps it.
    std::vector<std::string> words{"/bin/sh", "-c", "ulimit -v " + std::to_string(kibibytes) + " && exec \"$0\" \"$@\"",
                                   ORVENDAL_DUMP};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Run("/bin/sh", std::move(words), ErrorOutput::File);
}

bool MemoryLimitsApply()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// An empty text gives no lines, and "a\n\nb" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace Orvendal::Testing
