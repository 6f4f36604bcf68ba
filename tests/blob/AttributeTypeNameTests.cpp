/*
 * Checks how an attribute constructor's token is turned into the full name of its class, using
 * images saved to disk. A test fills an ImageWriter, hands it to Open, which saves the image and
 * opens it through the dispenser, and then calls AttributeTypeName on tokens kept from the
 * building. The first test compares names, the second the HRESULTs that ThrownBy catches. Rows and
 * column changes must be in the writer before Open, because the import sees just the saved file.
 */
#include "Orvendal/blob/AttributeTypeName.h"

#include "Orvendal/metadata/Activation.h"
#include "Orvendal/metadata/CorElementType.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/metadata/IMetaDataDispenser.h"
#include "testing/writer/ImageWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Orvendal {
namespace {

using Testing::ImageWriter;
using Testing::TokenOf;

// Signature of an instance method (0x20) with no parameters (0x00) that returns void (0x01).
const std::vector<std::uint8_t> kCtorSig = {0x20, 0x00, 0x01};

// Saves the writer's image and opens it through the dispenser, as the model does; the import is
// released and the file removed when the test ends.
class AttributeTypeNameTest : public testing::Test {
protected:
    // The returned pointer is borrowed: TearDown releases it, so a test must not. Call this once
    // per test, since m_pImport holds a single import. A failed EXPECT_EQ in here does not stop
    // the test, which is why callers assert that the result is not null.
    IMetaDataImport* Open(const ImageWriter& writer)
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // Suite and test name make the file name differ between tests, so that tests run in
        // parallel do not overwrite each other's image.
        m_Path = std::filesystem::temp_directory_path() /
                 (std::string("orvendal-blob-") + info->test_suite_name() + "-" + info->name() + ".dll");
        writer.Save(m_Path);

        IMetaDataDispenser* pDispenser = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_CorMetaDataDispenser, nullptr, CLSCTX_ALL, IID_IMetaDataDispenser,
                                   reinterpret_cast<void**>(&pDispenser)),
                  S_OK);
        if (pDispenser == nullptr)
            return nullptr;
        IUnknown* pUnknown = nullptr;
        EXPECT_EQ(pDispenser->OpenScope(m_Path.u16string().c_str(), ofRead, IID_IMetaDataImport, &pUnknown), S_OK);
        // The import has its own reference, so the dispenser can go while the scope stays in use.
        pDispenser->Release();
        m_pImport = static_cast<IMetaDataImport*>(pUnknown);
        return m_pImport;
    }

    void TearDown() override
    {
        // Released before the file is removed, in case the open scope still holds the file.
        if (m_pImport != nullptr)
            m_pImport->Release();
        if (!m_Path.empty())
            std::filesystem::remove(m_Path);
    }

private:
    std::filesystem::path m_Path;
    IMetaDataImport* m_pImport = nullptr;
};

// Turns a thrown HRESULT into a value to compare; S_OK stands for "nothing was thrown". An
// exception of another type passes through and fails the test.
HRESULT ThrownBy(IMetaDataImport* pImport, mdToken constructor)
{
    try {
        AttributeTypeName(pImport, constructor);
    } catch (HRESULT hr) {
        return hr;
    }
    return S_OK;
}

struct NameCase {
    const char* what;
    mdToken constructor;
    std::u16string name;
};

TEST_F(AttributeTypeNameTest, NamesTheConstructorsClass)
{
    ImageWriter writer;
    const mdToken framework = writer.AssemblyRef("PresentationFramework");
    const mdToken attribute = writer.TypeRef(framework, "System", "Attribute");
    const mdToken wpfCtor = writer.AttributeConstructor(framework, "System.Windows.Markup", "ContentPropertyAttribute");
    const mdToken globalCtor = writer.MemberRef(writer.TypeRef(framework, "", "GlobalAttribute"), ".ctor", kCtorSig);
    const mdToken local = writer.TypeDef(tdPublic, "Local.Markup", "LocalAttribute", attribute);
    const mdToken localDefCtor = writer.MethodDef(local, ".ctor", kCtorSig);
    const mdToken localRefCtor = writer.MemberRef(local, ".ctor", kCtorSig);
    // A generic attribute: its constructor's parent is an instantiation, Generic`1<string>.
    const mdToken generic = writer.TypeRef(framework, "Local", "GenericAttribute`1");
    // A TypeRef is coded as its row shifted left by two bits, plus tag 1. Row 4 would give 0x11;
    // row 31 gives 0x7D, the last one below 0x80, where the two-byte form begins.
    const auto genericRow = static_cast<std::uint8_t>(RidFromToken(generic) << 2 | 1);
    // Generic instantiation (0x15) of a class (0x12) with one argument (0x01), string (0x0E).
    const mdToken genericSpec = writer.TypeSpec({0x15, 0x12, genericRow, 0x01, 0x0E});
    const mdToken genericCtor = writer.MemberRef(genericSpec, ".ctor", kCtorSig);
    const mdToken moduleRefCtor = writer.MemberRef(writer.ModuleRef("native.dll"), ".ctor", kCtorSig);
    // With "Long." in front, the full name has 1505 characters; the expected 1023 keep 1018 of the
    // N's.
    const std::string longName(1500, 'N');
    const mdToken longCtor = writer.MemberRef(writer.TypeRef(framework, "Long", longName), ".ctor", kCtorSig);
    ASSERT_LT(RidFromToken(generic), 32u); // so that its encoded row fits in one byte

    IMetaDataImport* pImport = Open(writer);
    ASSERT_NE(pImport, nullptr);

    // A TypeSpec or ModuleRef parent gives an empty name, not a failure. FinalToken is asked after
    // Open has saved the image, because the writer may regroup methods.
    const NameCase cases[] = {
        {"MemberRef on a TypeRef", wpfCtor, u"System.Windows.Markup.ContentPropertyAttribute"},
        {"MemberRef on a TypeRef without namespace", globalCtor, u"GlobalAttribute"},
        {"MethodDef of a TypeDef", writer.FinalToken(localDefCtor), u"Local.Markup.LocalAttribute"},
        {"MemberRef on a TypeDef", localRefCtor, u"Local.Markup.LocalAttribute"},
        {"MemberRef on a TypeSpec", genericCtor, u""},
        {"MemberRef on a ModuleRef", moduleRefCtor, u""},
        {"a TypeRef given directly names itself", attribute, u"System.Attribute"},
        {"a TypeDef given directly names itself", local, u"Local.Markup.LocalAttribute"},
        {"name cut to the buffer", longCtor,
         (u"Long." + std::u16string(longName.begin(), longName.end())).substr(0, 1023)},
        {"nil token", mdTokenNil, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AttributeTypeName(pImport, c.constructor), c.name);
    }
}

struct FailureCase {
    const char* what;
    mdToken constructor;
};

TEST_F(AttributeTypeNameTest, FailingCallThrowsItsHResult)
{
    ImageWriter writer;
    const mdToken framework = writer.AssemblyRef("PresentationFramework");
    const mdToken ctor = writer.AttributeConstructor(framework, "System.Windows.Markup", "ContentPropertyAttribute");
    const mdToken missingTypeRefCtor = writer.MemberRef(writer.TypeRef(framework, "A", "B"), ".ctor", kCtorSig);
    const mdToken missingTypeDefCtor = writer.MemberRef(writer.TypeRef(framework, "C", "D"), ".ctor", kCtorSig);
    // The parents point at rows 99 of TypeRef (tag 1) and TypeDef (tag 0), which do not exist.
    writer.SetColumn(missingTypeRefCtor, "Class", 99 << 3 | 1);
    // The tag takes the low three bits, so the two columns hold 793 and 792.
    writer.SetColumn(missingTypeDefCtor, "Class", 99 << 3 | 0);

    IMetaDataImport* pImport = Open(writer);
    ASSERT_NE(pImport, nullptr);
    // A good constructor from the same image resolves first, so the failures below come from the
    // missing rows and not from an unreadable image.
    ASSERT_EQ(AttributeTypeName(pImport, ctor), u"System.Windows.Markup.ContentPropertyAttribute");

    // The first two tokens name missing rows themselves; the other two exist and fail one step
    // later, at their parent.
    const FailureCase cases[] = {
        {"GetMethodProps of a missing MethodDef", TokenFromRid(99, mdtMethodDef)},
        {"GetMemberRefProps of a missing MemberRef", TokenFromRid(99, mdtMemberRef)},
        {"GetTypeRefProps of a missing parent", missingTypeRefCtor},
        {"GetTypeDefProps of a missing parent", missingTypeDefCtor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ThrownBy(pImport, c.constructor), CLDB_E_RECORD_NOTFOUND);
    }
}

} // namespace
} // namespace Orvendal
