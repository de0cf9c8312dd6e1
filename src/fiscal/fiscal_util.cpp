#include "fiscal/fiscal_util.hpp"

namespace wcv::fiscal {

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

} // namespace wcv::fiscal
