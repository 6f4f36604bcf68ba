#pragma once

#include "Orvendal/metadata/Types.h"

#include <string>

namespace Orvendal {

// A referenced assembly: its simple name and its AssemblyRef token. Immutable.
class AssemblyRef {
public:
    AssemblyRef(std::u16string Name, mdAssemblyRef Token) : m_Name(std::move(Name)), m_token(Token) {}

    const std::u16string& Name() const noexcept { return m_Name; }
    mdAssemblyRef Token() const noexcept { return m_token; }

private:
    std::u16string m_Name;
    mdAssemblyRef m_token;
};

} // namespace Orvendal
