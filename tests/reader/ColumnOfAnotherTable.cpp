// Built only by the tests that show a row view reads its own table's columns and no other's: with
// ORVENDAL_OTHER_TABLE defined it asks a TypeDef row for a MethodDef column, which must not compile.
#include "Orvendal/metadata/reader/Rows.h"

using namespace Orvendal::Reader;

int main()
{
    const Tables tables;
    const TypeDefRow row(tables, 1);
#ifdef ORVENDAL_OTHER_TABLE
    return static_cast<int>(row.Get(MethodDefColumns::Name).value);
#else
    return static_cast<int>(row.Get(TypeDefColumns::TypeName).value);
#endif
}
