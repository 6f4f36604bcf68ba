#pragma once

// Everything a caller of Orvendal needs: the model, its errors and their words, the UTF-16 forms of paths,
// and the UTF-8 helpers for the UTF-16 strings it hands out.
#include "Orvendal/metadata/HResultText.h"
#include "Orvendal/metadata/HResults.h"
#include "Orvendal/model/AssemblyRef.h"
#include "Orvendal/model/ComError.h"
#include "Orvendal/model/MetaData.h"
#include "Orvendal/model/MetaDataScope.h"
#include "Orvendal/model/PropertyDef.h"
#include "Orvendal/model/TypeDef.h"
#include "Orvendal/model/TypeDefCollection.h"
#include "Orvendal/model/XmlnsAttribute.h"
#include "Orvendal/support/PathText.h"
#include "Orvendal/support/Utf8.h"
