// The additional-data text of a draft or an order: the values the line table
// has no column for while the document is open (exemption reason,
// observations, due date, customer overrides of an order), kept as one small
// XML text in MovProduto.WebSVar of every line.
#include <array>
#include <utility>

#include "model/msxml.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv {

namespace {

// The element names in the order of the text, with the member each fills.
using Member = std::string InfoAddValues::*;
constexpr std::array<std::pair<std::string_view, Member>, 9> kElements{{
    {"IseIva", &InfoAddValues::IseIva},
    {"Obs", &InfoAddValues::Obs},
    {"DataVenc", &InfoAddValues::DataVenc},
    {"CliNome", &InfoAddValues::CliNome},
    {"CliContrib", &InfoAddValues::CliContrib},
    {"CliMorada", &InfoAddValues::CliMorada},
    {"CliCodPost", &InfoAddValues::CliCodPost},
    {"CliLocal", &InfoAddValues::CliLocal},
    {"CliPais", &InfoAddValues::CliPais},
}};

} // namespace

std::string Docs::InfoAdd_Build(const InfoAddValues& values) {
    if (text::isBlank(values.IseIva) && text::isBlank(values.Obs) && text::isBlank(values.DataVenc)) return {};
    try {
        clsMSXML doc;
        xml::Element root = doc.AddElement("InfoAdd");
        if (!root) return {};
        for (const auto& [name, member] : kElements) doc.AddElement(name, Variant(values.*member), root);
        return doc.XML();
    } catch (...) {
        return {};
    }
}

InfoAddValues Docs::InfoAdd_Parse(std::string_view Xml) {
    InfoAddValues out;
    if (text::isBlank(Xml)) return out;
    try {
        // The text must begin with its root element: a declaration, comment or
        // processing instruction in front is the first node, and a text read
        // from there gives nothing.
        const auto start = Xml.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos || Xml[start] != '<' || start + 1 >= Xml.size() ||
            Xml[start + 1] == '?' || Xml[start + 1] == '!')
            return out;
        xml::Document doc;
        if (!doc.loadXML(Xml)) return out;
        const xml::Element root = doc.firstChild();
        if (!root) return out;
        for (const xml::Element& child : root.children()) {
            const std::string name = child.name();
            for (const auto& [elementName, member] : kElements) {
                if (name != elementName) continue;
                // An element with nested elements has no text of its own; an
                // empty one leaves what an earlier element of the name gave.
                if (child.children().empty()) {
                    std::string value = child.text();
                    if (!value.empty()) out.*member = std::move(value);
                }
                break;
            }
        }
    } catch (...) {
        return out;
    }
    return out;
}

} // namespace wcv
