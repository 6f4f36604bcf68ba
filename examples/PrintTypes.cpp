// Opens the assembly or .winmd file named on the command line and prints its public types and their
// properties.
#include "Orvendal/Orvendal.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace {

std::string Text(const std::u16string& text)
{
    return Orvendal::Utf16ToUtf8(text);
}

// The tests run in order and the first that holds names the kind, so a property that passes none
// of them prints as "other".
const char* Kind(const Orvendal::PropertyDef& property)
{
    if (property.IsString())
        return "string";
    if (property.IsObject())
        return "object";
    if (property.IsInlineCollection())
        return "inline collection";
    return "other";
}

void Print(Orvendal::MetaDataScope& scope)
{
    std::cout << "assembly " << Text(scope.Name()) << '\n';
    // ContentProperty may come back empty, so it is tested before it is dereferenced, while
    // FullName is dereferenced at once.
    for (const auto& type : scope.TypeDefValues()) {
        std::cout << Text(*type->FullName());
        if (const auto& content = type->ContentProperty())
            std::cout << "  (content property: " << Text(*content) << ')';
        std::cout << '\n';
        for (const auto& property : type->PropertyDefs())
            std::cout << "    " << Text(property->Name()) << ": " << Kind(*property) << '\n';
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] is read only when it exists; an empty name gets the
    // usage text and exit code 2.
    if (argc != 2 || *argv[1] == '\0') {
        std::cerr << "usage: " << argv[0] << " FILE\n";
        return 2;
    }
    try {
        const Orvendal::MetaData metaData;
        const auto scope = metaData.OpenScope(std::filesystem::path(argv[1]));
        Print(*scope);
        // Releases the file's interfaces now rather than when the last reference goes.
        scope->Dispose();
        return 0;
    } catch (Orvendal::HRESULT hr) {
        // The cast makes the signed HRESULT print as eight hex digits: -2147467259 appears as
        // 0x80004005. Both handlers fall through to exit code 1.
        std::fprintf(stderr, "%s: cannot read (HRESULT 0x%08X)\n", argv[1], static_cast<unsigned>(hr));
    } catch (const Orvendal::ComError& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
    }
    return 1;
}
