// Document model over pugixml. pugixml keeps every node inside its document
// and accepts any bytes as text, so this layer adds what the service relies on:
// detached elements (kept under a hidden holder node that is never
// serialised), one root per document, refusal of characters that XML does not
// allow, and a serialiser that escapes what a reader would otherwise alter.
#include "platform/xml/dom.hpp"

#include <cstdio>
#include <fstream>

namespace wcv::xml {

// ---------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------

namespace {

// Decodes one UTF-8 sequence at `pos`; 0 and `len` 1 for a byte that does not
// start a valid, shortest-form sequence.
char32_t decode(std::string_view s, std::size_t pos, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    len = 1;
    if (b0 < 0x80) return b0;
    std::size_t n;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) { n = 2; cp = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { n = 3; cp = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { n = 4; cp = b0 & 0x07; }
    else return 0;
    if (pos + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    len = n;
    return cp;
}

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c <= 0x2FF) || (c >= 0x370 && c <= 0x1FFF && c != 0x37E) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) ||
           (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

} // namespace

std::size_t characterLength(std::string_view text, std::size_t pos) {
    std::size_t len;
    decode(text, pos, len);
    return len;
}

bool acceptsText(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        const char32_t c = decode(text, i, len);
        if (!isXmlChar(c)) return false; // also a byte that is not UTF-8 (decoded as 0)
        i += len;
    }
    return true;
}

bool isXmlCharacter(char32_t c) { return isXmlChar(c); }

std::string carriedText(std::string_view text) {
    if (acceptsText(text)) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        const char32_t c = decode(text, i, len);
        if (isXmlChar(c)) out.append(text.substr(i, len));
        else out += ' ';
        i += len;
    }
    return out;
}

bool isName(std::string_view name) {
    if (name.empty()) return false;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t len;
        const char32_t c = decode(name, i, len);
        if (c == 0 || !(i == 0 ? isNameStart(c) : isNameChar(c))) return false;
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Document state
// ---------------------------------------------------------------------------

struct Element::Impl {
    pugi::xml_document doc;
    pugi::xml_node holder; // parent of every detached element; never serialised

    Impl() { holder = doc.append_child(pugi::node_element); holder.set_name("detached"); }

    bool isTop(const pugi::xml_node& n) const { return n == doc || n == holder; }

    // Takes an element out of the tree without freeing it, so that handles
    // that callers still hold stay valid.
    void detach(const pugi::xml_node& n) { holder.append_move(n); }
};

namespace {

void appendText(const pugi::xml_node& n, std::string& out) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        switch (c.type()) {
        case pugi::node_pcdata:
        case pugi::node_cdata: out += c.value(); break;
        case pugi::node_element: appendText(c, out); break;
        default: break;
        }
    }
}

void escape(std::string_view s, bool attribute, std::string& out) {
    for (char ch : s) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        // A reader turns a raw carriage return into a line feed, and white
        // space in an attribute into blanks: escape them to keep the value.
        case '\r': out += "&#13;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        case '\n': out += attribute ? "&#10;" : "\n"; break;
        case '\t': out += attribute ? "&#9;" : "\t"; break;
        default: out += ch;
        }
    }
}

void serialise(const pugi::xml_node& n, std::string& out) {
    switch (n.type()) {
    case pugi::node_element: {
        out += '<';
        out += n.name();
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            out += ' ';
            out += a.name();
            out += "=\"";
            escape(a.value(), true, out);
            out += '"';
        }
        if (!n.first_child()) {
            out += "/>";
            return;
        }
        out += '>';
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) serialise(c, out);
        out += "</";
        out += n.name();
        out += '>';
        return;
    }
    case pugi::node_pcdata: escape(n.value(), false, out); return;
    case pugi::node_cdata: {
        // A "]]>" inside the data is split over two sections.
        std::string_view v = n.value();
        out += "<![CDATA[";
        for (std::size_t p; (p = v.find("]]>")) != std::string_view::npos; v.remove_prefix(p + 2)) {
            out.append(v.substr(0, p + 2));
            out += "]]><![CDATA[";
        }
        out.append(v);
        out += "]]>";
        return;
    }
    case pugi::node_comment:
        out += "<!--";
        out += n.value();
        out += "-->";
        return;
    case pugi::node_pi:
        out += "<?";
        out += n.name();
        if (*n.value()) {
            out += ' ';
            out += n.value();
        }
        out += "?>";
        return;
    default: return;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Element
// ---------------------------------------------------------------------------

std::string Element::name() const { return node_ ? node_.name() : std::string(); }

std::string Element::text() const {
    std::string out;
    if (node_) appendText(node_, out);
    return out;
}

bool Element::setText(std::string_view value) const {
    if (!node_ || !acceptsText(value)) return false;
    std::vector<pugi::xml_node> old;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling()) old.push_back(c);
    for (const auto& c : old) {
        if (c.type() == pugi::node_element) doc_->detach(c);
        else node_.remove_child(c);
    }
    if (!value.empty()) node_.append_child(pugi::node_pcdata).set_value(std::string(value).c_str());
    return true;
}

bool Element::setAttribute(std::string_view name, std::string_view value) const {
    if (!node_ || !isName(name) || !acceptsText(value)) return false;
    const std::string n(name);
    pugi::xml_attribute a = node_.attribute(n.c_str());
    if (!a) a = node_.append_attribute(n.c_str());
    return a.set_value(std::string(value).c_str());
}

std::optional<std::string> Element::attribute(std::string_view name) const {
    if (!node_) return std::nullopt;
    pugi::xml_attribute a = node_.attribute(std::string(name).c_str());
    if (!a) return std::nullopt;
    return std::string(a.value());
}

bool Element::appendChild(const Element& child) const {
    if (!node_ || !child.node_ || doc_ != child.doc_ || child.node_.type() != pugi::node_element) return false;
    return static_cast<bool>(node_.append_move(child.node_)); // refuses a move under its own subtree
}

std::vector<Element> Element::children() const {
    std::vector<Element> out;
    if (!node_) return out;
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(Element(doc_, c));
    return out;
}

Element Element::firstChild() const {
    if (!node_) return {};
    for (pugi::xml_node c = node_.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return Element(doc_, c);
    return {};
}

Element Element::parent() const {
    if (!node_) return {};
    pugi::xml_node p = node_.parent();
    if (!p || doc_->isTop(p)) return {};
    return Element(doc_, p);
}

bool Element::attached() const {
    if (!node_) return false;
    pugi::xml_node n = node_;
    while (n.parent() && n.parent() != doc_->doc) {
        if (n.parent() == doc_->holder) return false;
        n = n.parent();
    }
    return n.parent() == doc_->doc && n != doc_->holder;
}

// ---------------------------------------------------------------------------
// Document
// ---------------------------------------------------------------------------

Document::Document() : impl_(std::make_shared<Element::Impl>()) {}

Element Document::createElement(std::string_view name) {
    if (!isName(name)) return {};
    pugi::xml_node n = impl_->holder.append_child(pugi::node_element);
    n.set_name(std::string(name).c_str());
    return Element(impl_, n);
}

bool Document::appendChild(const Element& child) {
    if (!child.node_ || child.doc_ != impl_ || child.node_.type() != pugi::node_element) return false;
    if (documentElement()) return false;
    return static_cast<bool>(impl_->doc.append_move(child.node_));
}

Element Document::documentElement() const {
    for (pugi::xml_node c = impl_->doc.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && c != impl_->holder) return Element(impl_, c);
    return {};
}

namespace {

// What pugixml lets through but a well-formed document may not hold: a
// character XML refuses (bytes that are not UTF-8 included), a reference to
// such a character (&#0; would cut the text short), or a reference to an
// entity that is not one of the five predefined ones (no document type is
// read, so no other is declared). CDATA sections, comments and processing
// instructions hold no references.
bool referencesAreSound(std::string_view text) {
    auto skipPast = [&](std::size_t& i, std::string_view end) {
        const std::size_t e = text.find(end, i);
        if (e == std::string_view::npos) return false;
        i = e + end.size();
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            if (!skipPast(i, "]]>")) return false;
            continue;
        }
        if (text.compare(i, 4, "<!--") == 0) {
            i += 4;
            if (!skipPast(i, "-->")) return false;
            continue;
        }
        if (text.compare(i, 2, "<?") == 0) {
            i += 2;
            if (!skipPast(i, "?>")) return false;
            continue;
        }
        if (text[i] != '&') {
            ++i;
            continue;
        }
        const std::size_t semi = text.find(';', i);
        if (semi == std::string_view::npos) return false;
        const std::string_view ref = text.substr(i + 1, semi - i - 1);
        i = semi + 1;
        if (ref == "lt" || ref == "gt" || ref == "amp" || ref == "apos" || ref == "quot") continue;
        if (ref.size() < 2 || ref[0] != '#') return false;
        const bool hex = ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return false;
        char32_t cp = 0;
        for (char d : digits) {
            int v;
            if (d >= '0' && d <= '9') v = d - '0';
            else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
            else return false;
            cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
        }
        if (!isXmlChar(cp)) return false;
    }
    return true;
}

} // namespace

bool Document::loadXML(std::string_view text) {
    std::vector<pugi::xml_node> old;
    for (pugi::xml_node c = impl_->doc.first_child(); c; c = c.next_sibling())
        if (c != impl_->holder) old.push_back(c);
    for (const auto& c : old) {
        if (c.type() == pugi::node_element) impl_->detach(c);
        else impl_->doc.remove_child(c);
    }

    if (!acceptsText(text) || !referencesAreSound(text)) return false;
    pugi::xml_document parsed;
    // As a fragment, so that text outside the root is seen (and refused
    // below) rather than dropped.
    const auto result = parsed.load_buffer(text.data(), text.size(),
                                           pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment,
                                           pugi::encoding_utf8);
    if (!result) return false;
    int roots = 0;
    for (pugi::xml_node c = parsed.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) ++roots;
        else if (c.type() == pugi::node_pcdata &&
                 std::string_view(c.value()).find_first_not_of(" \t\r\n") != std::string_view::npos)
            return false;
    }
    if (roots != 1) return false;
    for (pugi::xml_node c = parsed.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element || c.type() == pugi::node_comment || c.type() == pugi::node_pi)
            impl_->doc.append_copy(c);
    return true;
}

std::string Document::xml() const {
    std::string out;
    for (pugi::xml_node c = impl_->doc.first_child(); c; c = c.next_sibling())
        if (c != impl_->holder) serialise(c, out);
    return out;
}

bool Document::save(const std::string& path) const {
    const std::string text = xml();
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
    f.close();
    if (!f) {
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace wcv::xml
