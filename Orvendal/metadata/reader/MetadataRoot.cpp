#include "Orvendal/metadata/reader/MetadataRoot.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>
#include <string_view>

namespace Orvendal::Reader {
namespace {

constexpr std::uint32_t kSignature = 0x424A5342;
constexpr std::uint64_t kMaxStreamName = 32;

// Where the fields lie in the metadata root (the version string's length decides where its flags are) and
// in each stream header.
namespace Root {
constexpr std::uint64_t Signature = 0, VersionLength = 12, Version = 16;
// After the version string.
constexpr std::uint64_t Streams = 2, StreamHeaders = 4;
} // namespace Root
namespace StreamHeader {
constexpr std::uint64_t Offset = 0, Size = 4, Name = 8;
} // namespace StreamHeader

// The NUL-terminated name at offset, at most 32 bytes with its NUL; none when it does not end in time.
std::optional<std::string_view> StreamName(const ByteReader& metadata, std::uint64_t offset)
{
    auto rest = metadata.From(offset);
    if (!rest)
        return std::nullopt;
    auto bytes = rest->Bytes().first(static_cast<std::size_t>(std::min<std::uint64_t>(rest->Size(), kMaxStreamName)));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == 0)
            return std::string_view(reinterpret_cast<const char*>(bytes.data()), i);
    return std::nullopt;
}

} // namespace

HRESULT ReadStreams(const ByteReader& metadata, Streams& streams)
{
    if (metadata.U32(Root::Signature) != kSignature)
        return CLDB_E_FILE_CORRUPT;
    auto versionLength = metadata.U32(Root::VersionLength);
    if (!versionLength)
        return CLDB_E_FILE_CORRUPT;
    const std::uint64_t afterVersion = Root::Version + *versionLength;
    auto streamCount = metadata.U16(afterVersion + Root::Streams);
    if (!streamCount)
        return CLDB_E_FILE_CORRUPT;

    bool haveTables = false;
    std::uint64_t at = afterVersion + Root::StreamHeaders;
    for (std::uint32_t i = 0; i < *streamCount; ++i) {
        auto offset = metadata.U32(at + StreamHeader::Offset);
        auto size = metadata.U32(at + StreamHeader::Size);
        auto name = StreamName(metadata, at + StreamHeader::Name);
        if (!offset || !size || !name)
            return CLDB_E_FILE_CORRUPT;
        auto bytes = metadata.Sub(*offset, *size);
        if (!bytes)
            return CLDB_E_FILE_CORRUPT;
        // The name is padded with NULs to a multiple of 4, its own NUL included.
        at += StreamHeader::Name + ((name->size() + 4) & ~std::uint64_t{3});

        // Where a name repeats, the first stream of that name holds.
        ByteReader* target = nullptr;
        if (*name == "#~" || *name == "#-") {
            if (haveTables)
                continue;
            haveTables = true;
            target = &streams.tables;
        } else if (*name == "#Strings") {
            target = &streams.strings;
        } else if (*name == "#Blob") {
            target = &streams.blobs;
        }
        if (target && target->Size() == 0)
            *target = *bytes;
    }
    return haveTables ? S_OK : CLDB_E_FILE_CORRUPT;
}

} // namespace Orvendal::Reader
