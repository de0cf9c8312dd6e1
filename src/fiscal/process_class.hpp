// SAF-T (PT) work-document class of a working-document type.
#pragma once

#include <string>
#include <string_view>

namespace wcv::fiscal {

// "NE" (order), "FO" (work sheet), "OU" (other), "OR" (budget), or empty for a
// type without a class. Exact, case-sensitive comparison of the code; the
// order types also match by prefix; every code has a twin with a leading "W".
std::string ClassificaTipoProcesso(std::string_view tipo);

} // namespace wcv::fiscal
