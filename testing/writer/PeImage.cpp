/*
 * Builds a one-section PE file, PE32 or PE32+, whose .text section holds a CLI header followed
 * directly by the metadata root. The root is built first because its size decides the section and
 * image sizes. Headers are then written at computed offsets into a zero-filled buffer, so a field
 * that is not written reads as zero. The returned layout records the same positions; its stream
 * and table offsets start out relative to the root and the tables stream and are turned into file
 * offsets at the end.
 */
#include "testing/writer/Emit.h"

#include <cstring>
#include <string_view>

namespace Orvendal::Testing {
namespace {

constexpr std::uint32_t kPeSignatureAt = 0x80;
constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kSectionAlignment = 0x2000;
constexpr std::uint32_t kTextRva = kSectionAlignment;
constexpr std::uint32_t kTextOffset = kFileAlignment;
constexpr std::uint32_t kDataDirectoryCount = 16;
constexpr std::uint32_t kCliDirectory = 14;
constexpr std::uint32_t kCliHeaderSize = 72;
constexpr std::string_view kRuntimeVersion = "v4.0.30319";

// The layouts vector must arrive empty: entries are appended in stream order and later indexed
// from zero in step with the streams. Offsets stored in the root are relative to its own start.
std::vector<std::uint8_t> MetadataRoot(const std::vector<Stream>& streams, std::vector<StreamLayout>& layouts)
{
    // The added byte is the terminating NUL, so the ten-character version takes AlignUp(11, 4) =
    // 12 bytes.
    const auto versionLength = AlignUp(static_cast<std::uint32_t>(kRuntimeVersion.size()) + 1, 4);
    std::uint32_t headersEnd = 16 + versionLength + 4;
    for (const auto& stream : streams)
        headersEnd += 8 + AlignUp(static_cast<std::uint32_t>(stream.name.size()) + 1, 4);

    // Data follows all the stream headers, so their total length must be known first. With one
    // stream named "#~", the headers end at 32 + 8 + 4 = 44.
    std::uint32_t streamAt = headersEnd;
    for (const auto& stream : streams) {
        layouts.push_back({stream.name, 0, streamAt, AlignUp(static_cast<std::uint32_t>(stream.bytes.size()), 4)});
        streamAt += layouts.back().size;
    }

    std::vector<std::uint8_t> root(streamAt, 0);
    Put32(root, 0, kMetadataSignature);
    Put16(root, 4, 1);
    Put16(root, 6, 1);
    Put32(root, 12, versionLength);
    std::memcpy(root.data() + 16, kRuntimeVersion.data(), kRuntimeVersion.size());
    std::uint32_t at = 16 + versionLength;
    Put16(root, at + 2, static_cast<std::uint32_t>(streams.size()));
    at += 4;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        auto& layout = layouts[i];
        layout.headerOffset = at;
        Put32(root, at, layout.offset);
        Put32(root, at + 4, layout.size);
        std::memcpy(root.data() + at + 8, streams[i].name.data(), streams[i].name.size());
        at += 8 + AlignUp(static_cast<std::uint32_t>(streams[i].name.size()) + 1, 4);
        // Only the stream's own bytes are copied; the padding counted in layout.size stays zero.
        std::memcpy(root.data() + layout.offset, streams[i].bytes.data(), streams[i].bytes.size());
    }
    return root;
}

} // namespace

BuiltImage WriteImage(const std::vector<Stream>& streams, const std::array<TableLayout, kTableCount>& tables,
                      bool pe32Plus)
{
    BuiltImage image;
    auto& layout = image.layout;
    const auto root = MetadataRoot(streams, layout.streams);

    // Gives 240 bytes for PE32+ and 224 for PE32. The COFF header repeats this size because
    // readers use it to find the section headers, which end at 0x1B0 at the latest and so fit
    // below kTextOffset.
    const std::uint32_t optionalSize = (pe32Plus ? 112 : 96) + 8 * kDataDirectoryCount;
    layout.peSignature = kPeSignatureAt;
    layout.coffHeader = kPeSignatureAt + 4;
    layout.optionalHeader = layout.coffHeader + 20;
    layout.dataDirectories = layout.optionalHeader + (pe32Plus ? 112 : 96);
    layout.sectionHeaders = layout.optionalHeader + optionalSize;
    layout.textRva = kTextRva;
    layout.textOffset = kTextOffset;
    layout.cliHeader = kTextOffset;
    layout.metadataRoot = kTextOffset + kCliHeaderSize;

    const auto textSize = kCliHeaderSize + static_cast<std::uint32_t>(root.size());
    const auto textRawSize = AlignUp(textSize, kFileAlignment);
    auto& out = image.bytes;
    out.assign(kTextOffset + textRawSize, 0);

    out[0] = 'M';
    out[1] = 'Z';
    Put32(out, 0x3C, kPeSignatureAt);
    Put32(out, layout.peSignature, 0x00004550); // "PE\0\0"

    const auto coff = layout.coffHeader;
    Put16(out, coff, pe32Plus ? 0x8664 : 0x014C); // AMD64 or i386
    Put16(out, coff + 2, 1);
    Put16(out, coff + 16, optionalSize);
    Put16(out, coff + 18, pe32Plus ? 0x2022 : 0x2102); // executable DLL; 32-bit or large-address aware

    const auto opt = layout.optionalHeader;
    Put16(out, opt, pe32Plus ? 0x20B : 0x10B);
    out[opt + 2] = 8; // linker version
    Put32(out, opt + 4, textRawSize);
    Put32(out, opt + 20, kTextRva); // BaseOfCode
    // PE32+ has an eight-byte image base where PE32 has BaseOfData and a four-byte base. Both end
    // at offset 32, so the fields up to offset 72 are shared.
    if (pe32Plus)
        Put64(out, opt + 24, 0x180000000);
    else
        Put32(out, opt + 28, 0x10000000);
    Put32(out, opt + 32, kSectionAlignment);
    Put32(out, opt + 36, kFileAlignment);
    Put16(out, opt + 40, 4); // OS version
    Put16(out, opt + 48, 4); // subsystem version
    // The image size counts whole memory pages of section alignment: a textSize of 0x300 gives
    // 0x2000 + 0x2000 = 0x4000.
    Put32(out, opt + 56, kTextRva + AlignUp(textSize, kSectionAlignment));
    Put32(out, opt + 60, kTextOffset); // SizeOfHeaders
    Put16(out, opt + 68, 3);      // console subsystem
    Put16(out, opt + 70, 0x8540); // dynamic base, NX compatible, no SEH, terminal-server aware
    if (pe32Plus) {
        Put64(out, opt + 72, 0x400000);
        Put64(out, opt + 80, 0x4000);
        Put64(out, opt + 88, 0x100000);
        Put64(out, opt + 96, 0x2000);
        Put32(out, opt + 108, kDataDirectoryCount);
    } else {
        Put32(out, opt + 72, 0x100000);
        Put32(out, opt + 76, 0x1000);
        Put32(out, opt + 80, 0x100000);
        Put32(out, opt + 84, 0x1000);
        Put32(out, opt + 92, kDataDirectoryCount);
    }
    Put32(out, layout.dataDirectories + 8 * kCliDirectory, kTextRva);
    Put32(out, layout.dataDirectories + 8 * kCliDirectory + 4, kCliHeaderSize);

    const auto section = layout.sectionHeaders;
    std::memcpy(out.data() + section, ".text", 5);
    // The virtual size is the unpadded length, while the raw size below is rounded to the file
    // alignment: 0x248 bytes occupy 0x400 in the file.
    Put32(out, section + 8, textSize);
    Put32(out, section + 12, kTextRva);
    Put32(out, section + 16, textRawSize);
    Put32(out, section + 20, kTextOffset);
    Put32(out, section + 36, 0x60000020); // code, executable, readable

    const auto cli = layout.cliHeader;
    Put32(out, cli, kCliHeaderSize);
    Put16(out, cli + 4, 2);
    Put16(out, cli + 6, 5);
    Put32(out, cli + 8, kTextRva + kCliHeaderSize);
    Put32(out, cli + 12, static_cast<std::uint32_t>(root.size()));
    Put32(out, cli + 16, 1); // IL only

    std::memcpy(out.data() + layout.metadataRoot, root.data(), root.size());
    // Runs after the root is copied and changes only the layout; the stream headers in the file
    // keep their root-relative offsets.
    for (auto& stream : layout.streams) {
        stream.headerOffset += layout.metadataRoot;
        stream.offset += layout.metadataRoot;
    }
    // The tables stream must therefore be the first stream, and the list must not be empty. Its
    // offset is already a file offset here, which the loop below relies on.
    layout.tablesHeader = layout.streams.front().offset;
    layout.tables = tables;
    for (auto& table : layout.tables) {
        if (table.rows == 0)
            continue;
        table.rowCountOffset += layout.tablesHeader;
        table.offset += layout.tablesHeader;
    }
    return image;
}

} // namespace Orvendal::Testing
