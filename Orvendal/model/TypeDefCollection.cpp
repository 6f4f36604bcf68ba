#include "Orvendal/model/TypeDefCollection.h"

#include "Orvendal/model/TypeDef.h"
#include "Orvendal/support/Utf8.h"

#include <stdexcept>

namespace Orvendal {
namespace {

std::u16string_view Required(std::optional<std::u16string_view> Index)
{
    if (!Index)
        throw std::invalid_argument("TypeDefCollection: a type name is required");
    return *Index;
}

} // namespace

void TypeDefCollection::Add(std::shared_ptr<TypeDef> NewTypeDef, mdTypeDef Token, std::u16string Index)
{
    // Both keys are checked before either map changes, so that the maps never disagree.
    if (m_NameIndex.contains(Index))
        throw std::invalid_argument("TypeDefCollection: duplicate type name " + Utf16ToUtf8(Index));
    if (m_TokenMap.contains(Token))
        throw std::invalid_argument("TypeDefCollection: duplicate type token");

    // An allocation failure on the way leaves the maps as they were too.
    m_Entries.emplace_back(Index, NewTypeDef);
    try {
        m_NameIndex.emplace(std::move(Index), m_Entries.size() - 1);
        m_TokenMap.emplace(Token, std::move(NewTypeDef));
    } catch (...) {
        m_NameIndex.erase(m_Entries.back().first);
        m_Entries.pop_back();
        throw;
    }
}

std::shared_ptr<TypeDef> TypeDefCollection::GetByToken(mdTypeDef Token) const
{
    const auto found = m_TokenMap.find(Token);
    return found == m_TokenMap.end() ? nullptr : found->second;
}

std::shared_ptr<TypeDef> TypeDefCollection::GetByName(std::optional<std::u16string_view> Index) const
{
    const Entry* entry = Find(Index);
    return entry ? entry->second : nullptr;
}

void TypeDefCollection::ClearCollection()
{
    for (const auto& [name, pTypeDef] : m_Entries)
        if (pTypeDef)
            pTypeDef->Dispose();
    m_NameIndex.clear();
    m_Entries.clear();
    m_TokenMap.clear();
}

bool TypeDefCollection::Contains(std::optional<std::u16string_view> Index) const
{
    return Find(Index) != nullptr;
}

const std::shared_ptr<TypeDef>& TypeDefCollection::at(std::optional<std::u16string_view> Index) const
{
    const Entry* entry = Find(Index);
    if (entry == nullptr)
        throw std::out_of_range("TypeDefCollection: no type named " + Utf16ToUtf8(*Index));
    return entry->second;
}

const TypeDefCollection::Entry* TypeDefCollection::Find(std::optional<std::u16string_view> Index) const
{
    const auto found = m_NameIndex.find(Required(Index));
    return found == m_NameIndex.end() ? nullptr : &m_Entries[found->second];
}

} // namespace Orvendal
