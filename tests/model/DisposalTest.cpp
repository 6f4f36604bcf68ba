#include "tests/model/ModelTestSupport.h"

#include "testing/faults/Wrappers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace Orvendal::Testing {
namespace {

// A scope whose type T has a string property and two inline-collection properties, one naming a class of
// another assembly (answered through metadata) and one a class of this assembly (through the collection).
class Disposal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImageWriter writer;
        writer.Assembly("Disposal");
        const mdTypeRef remote = writer.TypeRef(writer.AssemblyRef("Other"), "R", "InlineCollection");
        const mdTypeDef type = writer.TypeDef(tdPublic, "D", "T");
        const mdTypeDef local = writer.TypeDef(tdPublic, "D", "InlineCollection");
        writer.Property(type, "Text", PropertySig({0x0E}));
        writer.Property(type, "Remote", PropertySig(0x12, remote));
        writer.Property(type, "Local", PropertySig(0x12, local));
        m_File = std::make_unique<WrittenFile>(writer);
        Open();
    }

    void Open()
    {
        m_Plan = std::make_shared<FaultPlan>();
        m_Scope = WrappedMetaData(m_Plan).OpenScope(m_File->Path());
        m_Type = m_Scope->TypeDefs().at(u"D.T");
        m_Text = m_Type->GetProperty(u"Text");
        m_Remote = m_Type->GetProperty(u"Remote");
        m_Local = m_Type->GetProperty(u"Local");
    }

    // What every kept object answers once everything is disposed; no answer reaches metadata.
    void ExpectAllDisposed()
    {
        const std::size_t calls = m_Plan->Calls();
        EXPECT_EQ(m_Scope->Name(), u"Disposal");
        EXPECT_EQ(m_Scope->Import(), nullptr);
        EXPECT_TRUE(m_Scope->TypeDefValues().empty());
        EXPECT_EQ(m_Type->FullName(), std::nullopt);
        EXPECT_EQ(m_Type->Name(), std::nullopt);
        EXPECT_EQ(m_Type->Namespace(), std::nullopt);
        EXPECT_EQ(m_Type->ContentProperty(), std::nullopt);
        EXPECT_TRUE(m_Type->PropertyDefs().empty());
        EXPECT_EQ(m_Type->GetProperty(u"Text"), nullptr);
        EXPECT_EQ(m_Type->Parent(), nullptr);
        EXPECT_EQ(m_Text->Name(), u"Text");
        EXPECT_TRUE(m_Text->IsString());
        EXPECT_FALSE(m_Text->IsObject());
        EXPECT_FALSE(m_Remote->IsInlineCollection());
        EXPECT_FALSE(m_Local->IsInlineCollection());
        EXPECT_EQ(m_Plan->Calls(), calls);
        EXPECT_EQ(m_Plan->References(), 0);
        EXPECT_EQ(m_Plan->LiveWrappers(), 0u);
    }

    std::unique_ptr<WrittenFile> m_File;
    std::shared_ptr<FaultPlan> m_Plan;
    std::shared_ptr<MetaDataScope> m_Scope;
    std::shared_ptr<TypeDef> m_Type;
    std::shared_ptr<PropertyDef> m_Text, m_Remote, m_Local;
};

TEST_F(Disposal, InEveryOrder)
{
    enum Object { Scope, Type, Property };
    std::vector<Object> order = {Scope, Type, Property};
    do {
        Open();
        std::string trace;
        for (const Object object : order) {
            trace += object == Scope ? "scope " : object == Type ? "type " : "property ";
            switch (object) {
            case Scope: m_Scope->Dispose(); break;
            case Type: m_Type->Dispose(); break;
            case Property: m_Remote->Dispose(); break;
            }
        }
        SCOPED_TRACE(trace);
        ExpectAllDisposed();
        m_Scope->Dispose();
        m_Type->Dispose();
        m_Remote->Dispose();
        ExpectAllDisposed();
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(Disposal, ATypeDisposedAloneLeavesTheScopeWorking)
{
    m_Type->Dispose();
    EXPECT_EQ(m_Scope->TypeDefs().at(u"D.T"), m_Type);
    // It keeps its key, though it no longer answers its name.
    const auto keys = m_Scope->TypeDefs().Keys();
    EXPECT_EQ(std::vector<std::u16string>(keys.begin(), keys.end()),
              (std::vector<std::u16string>{u"D.T", u"D.InlineCollection"}));
    EXPECT_NE(m_Scope->Import(), nullptr);
    EXPECT_EQ(m_Plan->References(), 2);
    // Its properties are disposed with it: the remote class is no longer asked about; the local class is
    // still in the collection.
    EXPECT_FALSE(m_Remote->IsInlineCollection());
    EXPECT_TRUE(m_Local->IsInlineCollection());
    EXPECT_TRUE(m_Scope->TypeDefs().at(u"D.InlineCollection")->FullName().has_value());
    // The two types share their namespace's string: the disposed one answers null, the other still D.
    EXPECT_EQ(m_Type->Namespace(), std::nullopt);
    EXPECT_EQ(m_Scope->TypeDefs().at(u"D.InlineCollection")->Namespace(), u"D");
}

TEST_F(Disposal, APropertyDisposedAloneStaysListed)
{
    m_Text->Dispose();
    EXPECT_EQ(m_Type->GetProperty(u"Text"), m_Text);
    EXPECT_TRUE(m_Text->IsString());
    EXPECT_TRUE(m_Remote->IsInlineCollection());
}

TEST_F(Disposal, DroppingTheLastReferenceToTheScopeDisposesWhatTheCallerKept)
{
    EXPECT_TRUE(m_Remote->IsInlineCollection());
    const std::size_t calls = m_Plan->Calls();
    m_Scope.reset();
    EXPECT_EQ(m_Plan->References(), 0);
    EXPECT_EQ(m_Type->FullName(), std::nullopt);
    EXPECT_TRUE(m_Type->PropertyDefs().empty());
    EXPECT_EQ(m_Type->Parent(), nullptr);
    EXPECT_TRUE(m_Text->IsString());
    EXPECT_FALSE(m_Remote->IsInlineCollection());
    EXPECT_FALSE(m_Local->IsInlineCollection());
    EXPECT_EQ(m_Plan->Calls(), calls);
}

} // namespace
} // namespace Orvendal::Testing
