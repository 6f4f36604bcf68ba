#pragma once

#include "Orvendal/metadata/Types.h"
#include "Orvendal/xaml/Dialects.h"
#include "Orvendal/xaml/Signature.h"
#include "Orvendal/xaml/TextPool.h"

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace Orvendal::Xaml {

// Values read once per token of one file and shared by every type of it, from any thread: a file names the
// same few type references and attribute constructors over and over.
template <class Value>
class TokenMemo {
public:
    // The value kept for token, else compute()'s, kept. Two threads may both compute; the first kept wins.
    // The reference stays valid as long as the memo: map nodes do not move.
    template <class Compute>
    const Value& Get(mdToken token, Compute compute)
    {
        {
            std::shared_lock lock(m_Mutex);
            const auto found = m_Values.find(token);
            if (found != m_Values.end())
                return found->second;
        }
        // Computed without the lock: a nested type reference computes its enclosing one first.
        Value value = compute();
        std::unique_lock lock(m_Mutex);
        return m_Values.try_emplace(token, std::move(value)).first->second;
    }

private:
    std::shared_mutex m_Mutex;
    std::unordered_map<mdToken, Value> m_Values;
};

struct TypeRefText {
    HRESULT hr = 0;
    std::string text;
};

// An attribute constructor: its class's full name, its role (or System.FlagsAttribute's mark) and, for
// those, its signature, decoded once (false where it is damaged).
struct AttributeConstructor {
    HRESULT hr = 0;
    std::string className;
    std::optional<DialectRole> role;
    bool isFlags = false;
    bool signatureRead = false;
    MethodSig signature;
};

struct AssemblyMemos {
    TokenMemo<TypeRefText> typeRefs;
    TokenMemo<AttributeConstructor> attributeConstructors;
    TextPool texts; // the type texts its types' facts reach
};

} // namespace Orvendal::Xaml
