#pragma once

#include "Orvendal/model/PropertyDef.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace Orvendal {

// Makes properties in blocks of one allocation each: a property's std::shared_ptr shares its block's
// ownership, so that a scope of many thousand properties allocates a few hundred times instead of once
// per property. Each property is still disposed on its own; one held after its type is gone keeps the
// memory of its whole block.
class PropertyBlocks {
public:
    std::shared_ptr<PropertyDef> Make(std::u16string Name, IMetaDataImport* pImport, ULONG ReturnElementType,
                                      mdToken ReturnType, const std::weak_ptr<TypeDefCollection>& pTypeDefs)
    {
        if (m_Used == kBlockSize) {
            m_Block = std::make_shared<Block>();
            m_Used = 0;
        }
        std::optional<PropertyDef>& slot = m_Block->slots[m_Used];
        slot.emplace(std::move(Name), pImport, ReturnElementType, ReturnType, pTypeDefs);
        ++m_Used;
        return std::shared_ptr<PropertyDef>(m_Block, &*slot);
    }

private:
    static constexpr std::size_t kBlockSize = 64;

    struct Block {
        std::optional<PropertyDef> slots[kBlockSize];
    };

    std::shared_ptr<Block> m_Block;
    std::size_t m_Used = kBlockSize;
};

} // namespace Orvendal
