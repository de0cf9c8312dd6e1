// XML builder.
#include "model/msxml.hpp"

namespace wcv {

namespace {

constexpr std::string_view kRefusedMark = "\xC2\xA7"; // "§"

std::string replaceMarks(std::string text) {
    for (std::size_t p = 0; (p = text.find(kRefusedMark, p)) != std::string::npos; ++p)
        text.replace(p, kRefusedMark.size(), " ");
    return text;
}

// The value's text with each character the document refuses replaced by the
// refused mark. Whether a character is refused does not depend on its
// neighbours, so one pass over the characters gives the text that adding
// them one at a time and marking each one the element did not keep gives.
std::string markRefused(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t len = xml::characterLength(value, i);
        const std::string_view ch = value.substr(i, len);
        if (xml::acceptsText(ch)) out.append(ch);
        else out.append(kRefusedMark);
        i += len;
    }
    return out;
}

} // namespace

xml::Element clsMSXML::AddElement(std::string_view Tag, const std::optional<Variant>& Value,
                                  const xml::Element& ParentElement) {
    xml::Element el = objXML_.createElement(Tag);
    if (!el) return el;

    if (ParentElement) (void)ParentElement.appendChild(el);
    else (void)objXML_.appendChild(el);

    if (!Value) return el; // a container element

    std::string text;
    try {
        text = Value->toString();
    } catch (const AutomationError&) {
        return el; // no text form: the element stays without text
    }
    if (el.setText(text)) return el;

    // The document refused a character of the text.
    if (Value->isString()) (void)el.setText(replaceMarks(markRefused(text)));
    else (void)el.setText(replaceMarks(el.text()));
    return el;
}

void clsMSXML::SetAttribute(std::string_view Name, const Variant& Value, const xml::Element& Element) {
    try {
        (void)Element.setAttribute(Name, Value.toString());
    } catch (const AutomationError&) {
    }
}

} // namespace wcv
