// A small XML document object model over pugixml: the operations the service
// needs to build and read its XML texts (create elements by name, attach them,
// set and read their text and attributes, serialise, save, load and walk).
//
// Behaviour kept from the document models hosts know:
// - an element is created detached and attached with appendChild; the document
//   takes one top-level element (its root); attaching a second one fails and
//   leaves the element detached, still usable as a parent;
// - a text or attribute value holding a character that XML 1.0 does not allow
//   (control characters other than tab, line feed and carriage return,
//   U+FFFE/U+FFFF, surrogates, bytes that are not UTF-8) is refused: the call
//   fails and nothing changes;
// - setting an element's text replaces all of its children by that text;
//   reading it gives the text of all descendants, unchanged (nothing trimmed).
//
// Element handles keep their document alive; an element removed from the tree
// (by setText or loadXML) stays valid as a detached element.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace wcv::xml {

// True when every character of `text` is valid UTF-8 and allowed in XML 1.0.
bool acceptsText(std::string_view text);
// True when XML 1.0 allows the character (even as a reference it allows no
// other): tab, line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD and
// U+10000-U+10FFFF.
bool isXmlCharacter(char32_t c);
// The text as XML can carry it: every character XML 1.0 does not allow, and
// every byte that is not UTF-8, becomes a space (so its length in characters
// stays); a text XML can carry comes back unchanged.
std::string carriedText(std::string_view text);
// Bytes taken by the character at `pos`: a UTF-8 sequence, or 1 for a byte
// that does not start one.
std::size_t characterLength(std::string_view text, std::size_t pos);
// True when `name` is an XML element or attribute name.
bool isName(std::string_view name);

class Document;

// A handle: copies refer to the same element, and a const handle may still
// change the element it refers to.
class Element {
public:
    Element() = default; // no element

    explicit operator bool() const noexcept { return static_cast<bool>(node_); }
    bool operator==(const Element& o) const noexcept { return node_ == o.node_; }

    std::string name() const;
    // The text of all descendants, in document order.
    std::string text() const;
    // Replaces the children by `value`; false (nothing changes) when a
    // character is refused or there is no element.
    bool setText(std::string_view value) const;

    bool setAttribute(std::string_view name, std::string_view value) const;
    std::optional<std::string> attribute(std::string_view name) const;

    // Appends `child` (an element of the same document, not an ancestor of
    // this one) as the last child; false when refused.
    bool appendChild(const Element& child) const;

    std::vector<Element> children() const; // element children in order
    Element firstChild() const;            // first element child
    Element parent() const;                // no element at the top or when detached
    bool attached() const;                 // part of the document tree

private:
    friend class Document;
    struct Impl;
    Element(std::shared_ptr<Impl> doc, pugi::xml_node node) : doc_(std::move(doc)), node_(node) {}
    std::shared_ptr<Impl> doc_;
    mutable pugi::xml_node node_; // a handle: changing the node does not change the handle
};

class Document {
public:
    Document();

    // A new detached element; no element when `name` is not an XML name.
    Element createElement(std::string_view name);
    // Attaches `child` as the document's root; false when the document has a
    // root already or the element belongs to another document.
    bool appendChild(const Element& child);
    // The root element (no element when the document is empty).
    Element documentElement() const;
    Element firstChild() const { return documentElement(); }

    // Replaces the content by the parsed text (white space in element text is
    // kept); false when the text is not a well-formed document with one root,
    // the document is then empty.
    bool loadXML(std::string_view text);
    // The document as XML text, without declaration and without indentation.
    std::string xml() const;
    // Writes xml() to `path` in UTF-8; false (and no file) when it cannot.
    bool save(const std::string& path) const;

private:
    std::shared_ptr<Element::Impl> impl_;
};

} // namespace wcv::xml
