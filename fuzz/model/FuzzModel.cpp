// Writes arbitrary bytes to a file and runs the whole model on it: OpenScope, every type and property and
// their on-demand reads, then disposal and the reads a caller may still make. A failure HRESULT, a
// ComError or the duplicate-type error is a normal answer to a bad file; anything else escapes and is a
// finding, as are the sanitizers' reports.
#include "fuzz/model/ModelWalk.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One file per fuzzing process, so that parallel jobs do not share it; removed when the process ends.
class InputFile {
public:
    InputFile()
        : m_Path(std::filesystem::temp_directory_path() /
                 ("orvendal-fuzz-model-" + std::to_string(::getpid()) + ".dll"))
    {
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile()
    {
        std::error_code ignored;
        std::filesystem::remove(m_Path, ignored);
    }

    const std::filesystem::path& Write(const std::uint8_t* data, std::size_t size) const
    {
        std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return m_Path;
    }

private:
    std::filesystem::path m_Path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFile file;
    // The last byte chooses between an explicit Dispose and dropping the scope, so both ends of a scope's
    // life are reached from every input.
    const bool disposeExplicitly = size == 0 || (data[size - 1] & 1) == 0;
    Orvendal::Hardening::WalkModel(Orvendal::MetaData(), file.Write(data, size), disposeExplicitly);
    return 0;
}
