#include "Orvendal/metadata/reader/MetadataRoot.h"

#include "Orvendal/metadata/HResults.h"

#include <algorithm>
#include <string_view>

namespace Orvendal::Reader {
namespace {

constexpr std::uint32_t kSignature = 0x424A5342;
constexpr std::uint64_t kVersionLengthOffset = 12;
constexpr std::uint64_t kMaxStreamName = 32;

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
    if (metadata.U32(0) != kSignature)
        return CLDB_E_FILE_CORRUPT;
    auto versionLength = metadata.U32(kVersionLengthOffset);
    if (!versionLength)
        return CLDB_E_FILE_CORRUPT;
    std::uint64_t flagsOffset = kVersionLengthOffset + 4 + *versionLength;
    auto streamCount = metadata.U16(flagsOffset + 2);
    if (!streamCount)
        return CLDB_E_FILE_CORRUPT;

    bool haveTables = false;
    std::uint64_t at = flagsOffset + 4;
    for (std::uint32_t i = 0; i < *streamCount; ++i) {
        auto offset = metadata.U32(at);
        auto size = metadata.U32(at + 4);
        auto name = StreamName(metadata, at + 8);
        if (!offset || !size || !name)
            return CLDB_E_FILE_CORRUPT;
        auto bytes = metadata.Sub(*offset, *size);
        if (!bytes)
            return CLDB_E_FILE_CORRUPT;
        at += 8 + ((name->size() + 4) & ~std::uint64_t{3});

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
