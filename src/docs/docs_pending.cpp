// The methods of Docs that this version does not carry yet: each answers
// with its usual empty result, and never raises.
#include "wcorvelin/docs.hpp"

namespace wcv {

std::string Docs::CreatePDF(const std::string&, const std::string&, const std::string&, const std::string&,
                            std::string&, std::string&, bool&, std::string&) {
    return {};
}

std::string Docs::OrderCreatePDF(const std::string&, const std::string&, const std::string&, const std::string&,
                                 std::string&, std::string&, bool&, std::string&) {
    return {};
}


} // namespace wcv
