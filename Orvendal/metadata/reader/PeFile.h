#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/support/ByteReader.h"

namespace Orvendal::Reader {

// The bytes of a file by their offset, read where the headers lead: the file in memory, or one read in
// pieces. A piece stays valid as long as the source.
class FileSource {
public:
    virtual ~FileSource() = default;
    // The bytes [offset, offset + size); none where they are not all in the file, or cannot be read.
    virtual std::optional<ByteReader> Read(std::uint64_t offset, std::uint64_t size) = 0;
};

// A file held in memory whole.
class BytesSource final : public FileSource {
public:
    explicit BytesSource(const ByteReader& file) noexcept : m_File(file) {}
    std::optional<ByteReader> Read(std::uint64_t offset, std::uint64_t size) override { return m_File.Sub(offset, size); }

private:
    ByteReader m_File;
};

// Finds the CLI metadata of a PE32 or PE32+ file: through the DOS and PE headers, the section table and
// the CLI header to the bytes of the metadata root. COR_E_BADIMAGEFORMAT for a file that is not a PE image
// or has no CLI metadata.
HRESULT LocateMetadata(FileSource& file, ByteReader& metadata);
HRESULT LocateMetadata(const ByteReader& file, ByteReader& metadata);

} // namespace Orvendal::Reader
