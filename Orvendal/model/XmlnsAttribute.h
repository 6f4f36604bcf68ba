#pragma once

#include <string>

namespace Orvendal {

// One XML-namespace-to-CLR-namespace mapping an assembly declares. Immutable; both strings are non-empty
// in every record the library makes.
class XmlnsAttribute {
public:
    XmlnsAttribute(std::u16string XmlNamesp, std::u16string ClrNamesp)
        : m_XmlNamespace(std::move(XmlNamesp)), m_ClrNamespace(std::move(ClrNamesp))
    {
    }

    const std::u16string& XmlNamespace() const noexcept { return m_XmlNamespace; }
    const std::u16string& ClrNamespace() const noexcept { return m_ClrNamespace; }

private:
    std::u16string m_XmlNamespace;
    std::u16string m_ClrNamespace;
};

} // namespace Orvendal
