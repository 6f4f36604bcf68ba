// Writes arbitrary bytes to a file and runs the whole model on it: OpenScope, every type and property and
// their on-demand reads, then disposal and the reads a caller may still make. A failure HRESULT, a
// ComError or the duplicate-type error is a normal answer to a bad file; anything else escapes and is a
// finding, as are the sanitizers' reports. Then the XAML schema walks the same file, in a workspace with a
// second, intact file that the seeds reference: there nothing may throw at all.
#include "testing/walk/ModelWalk.h"
#include "testing/seeds/SchemaImages.h"
#include "fuzz/model/SchemaWalk.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// One folder per fuzzing process, so that parallel jobs do not share it, holding the input and the intact
// PresentationFramework.dll beside it; removed when the process ends.
class InputFile {
public:
    InputFile()
        : m_Folder(std::filesystem::temp_directory_path() / ("orvendal-fuzz-model-" + std::to_string(::getpid()))),
          m_Path(m_Folder / "Input.dll"), m_Intact(m_Folder / "PresentationFramework.dll")
    {
        std::filesystem::create_directories(m_Folder);
        Orvendal::Hardening::IntactFramework().Save(m_Intact);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }

    const std::filesystem::path& Write(const std::uint8_t* data, std::size_t size) const
    {
        std::ofstream out(m_Path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return m_Path;
    }
    const std::filesystem::path& Intact() const { return m_Intact; }

private:
    std::filesystem::path m_Folder;
    std::filesystem::path m_Path;
    std::filesystem::path m_Intact;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const InputFile file;
    // The last byte chooses between an explicit Dispose and dropping the scope, so both ends of a scope's
    // life are reached from every input.
    const bool disposeExplicitly = size == 0 || (data[size - 1] & 1) == 0;
    const auto& input = file.Write(data, size);
    Orvendal::Hardening::WalkModel(Orvendal::MetaData(), input, disposeExplicitly);
    volatile std::size_t read = Orvendal::Hardening::WalkSchema(input, file.Intact());
    (void)read;
    return 0;
}
