// clsMSXML: builds one XML document element by element and hands it out as
// text, as a file or as the document itself. Used for the additional-data
// text of draft documents and orders and for the export record of a print
// job. Not creatable by the host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/xml/dom.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv {

class clsMSXML {
public:
    clsMSXML() = default;

    // Creates the element `Tag`, attaches it under `ParentElement` (or as the
    // document's root when there is none) and, when `Value` is given, sets
    // its text to the value's text. A text holding characters that XML does
    // not allow keeps its other characters in place with a blank for each
    // refused one (and for each "§" it holds). Never fails: a name that is not
    // an XML name gives no element; a failed attachment leaves the element
    // detached (it is still returned); a value without a text form (Null, an
    // object) leaves the element without text.
    xml::Element AddElement(std::string_view Tag, const std::optional<Variant>& Value = std::nullopt,
                            const xml::Element& ParentElement = {});

    // Sets an attribute of `Element`; any failure is ignored.
    void SetAttribute(std::string_view Name, const Variant& Value, const xml::Element& Element);

    // The whole document as XML text.
    std::string XML() const { return objXML_.xml(); }

    // Writes the document to `FileName`; a path that cannot be written leaves
    // no file and reports nothing.
    void Save(const std::string& FileName) const { (void)objXML_.save(FileName); }

    // The document itself, for instance to load a stored text and read it.
    xml::Document& objXML() { return objXML_; }
    const xml::Document& objXML() const { return objXML_; }

private:
    xml::Document objXML_;
};

} // namespace wcv
