/*
 * Builds an image in two steps: the bytes move into the new object, then Parse finds the streams
 * in them and sets up tables, heaps and indexes. The order matters, because those parts read the
 * object's own bytes in place.
 */
#include "Orvendal/metadata/reader/Image.h"

#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/reader/MetadataRoot.h"
#include "Orvendal/metadata/reader/PeFile.h"

namespace Orvendal::Reader {

HRESULT Image::Open(std::vector<std::uint8_t> bytes, std::unique_ptr<const Image>& image)
{
    std::unique_ptr<Image> opened(new Image(std::move(bytes)));
    ByteReader metadata;
    HRESULT hr = LocateMetadata(ByteReader(opened->m_Bytes), metadata);
    if (SUCCEEDED(hr))
        hr = opened->Parse(metadata);
    if (SUCCEEDED(hr))
        image = std::move(opened);
    return hr;
}

HRESULT Image::OpenMetadata(std::vector<std::uint8_t> metadata, std::unique_ptr<const Image>& image)
{
    std::unique_ptr<Image> opened(new Image(std::move(metadata)));
    const HRESULT hr = opened->Parse(ByteReader(opened->m_Bytes));
    // The caller's pointer is set only on success; after a failure it keeps what it held.
    if (SUCCEEDED(hr))
        image = std::move(opened);
    return hr;
}

HRESULT Image::Parse(const ByteReader& metadata)
{
    Streams streams;
    HRESULT hr = ReadStreams(metadata, streams);
    if (FAILED(hr))
        return hr;
    hr = m_Tables.Parse(streams.tables);
    if (FAILED(hr))
        return hr;
    m_Strings = StringHeap(streams.strings);
    m_Blobs = BlobHeap(streams.blobs);
    // The indexes come last, since they are built from the parsed tables.
    return m_Indexes.Build(m_Tables);
}

} // namespace Orvendal::Reader
