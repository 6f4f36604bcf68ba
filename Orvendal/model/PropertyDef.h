#pragma once

#include "Orvendal/metadata/IMetaDataImport.h"
#include "Orvendal/support/Disposable.h"
#include "Orvendal/support/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Orvendal {

class TypeDefCollection;

// One property a type declares: its name and what its type is, as far as XAML tools care.
class ORVENDAL_API PropertyDef final : public Disposable {
public:
    // pImport is the scope's interface, used without a reference of its own; pTypeDefs is the scope's
    // collection, a back-reference.
    PropertyDef(std::u16string Name, IMetaDataImport* pImport, ULONG ReturnElementType, mdToken ReturnType,
                std::weak_ptr<TypeDefCollection> pTypeDefs);
    ~PropertyDef();

    const std::u16string& Name() const noexcept { return m_Name; }
    bool IsString() const noexcept { return m_ReturnKind == ReturnKind::String; }
    bool IsObject() const noexcept { return m_ReturnKind == ReturnKind::Object; }
    // A class named InlineCollection, in any namespace and any assembly. Reads metadata when the class is
    // a type reference, and throws the HRESULT of a failing read.
    bool IsInlineCollection() const;

protected:
    void InternalDispose(bool Disposing) override;

private:
    // Of the return's element type, only what the answers tell apart.
    enum class ReturnKind : std::uint8_t { String, Object, Class, Other };
    static ReturnKind KindOf(ULONG ReturnElementType) noexcept;

    // The first two lie in the padding after the base's flag: a scope has many thousand properties.
    ReturnKind m_ReturnKind;
    mdToken m_ReturnType;
    std::u16string m_Name;
    std::weak_ptr<TypeDefCollection> m_pTypeDefs;
    IMetaDataImport* m_pImport;
};

} // namespace Orvendal
