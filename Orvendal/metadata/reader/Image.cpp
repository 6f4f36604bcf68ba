#include "Orvendal/metadata/reader/Image.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/MetadataRoot.h"
#include "Orvendal/metadata/reader/PeFile.h"

namespace Orvendal::Reader {

HRESULT Image::Open(std::vector<std::uint8_t> bytes, std::unique_ptr<const Image>& image)
{
    std::unique_ptr<Image> opened(new Image(std::move(bytes)));
    ByteReader file(opened->m_Bytes);

    ByteReader metadata;
    HRESULT hr = LocateMetadata(file, metadata);
    if (FAILED(hr))
        return hr;
    Streams streams;
    hr = ReadStreams(metadata, streams);
    if (FAILED(hr))
        return hr;
    hr = opened->m_Tables.Parse(streams.tables);
    if (FAILED(hr))
        return hr;
    opened->m_Strings = StringHeap(streams.strings);
    opened->m_Blobs = BlobHeap(streams.blobs);
    hr = opened->m_Indexes.Build(opened->m_Tables);
    if (FAILED(hr))
        return hr;
    image = std::move(opened);
    return S_OK;
}

} // namespace Orvendal::Reader
