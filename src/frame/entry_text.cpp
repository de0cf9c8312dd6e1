#include "frame/entry_text.hpp"

#include <cstdio>

#include "platform/xml/dom.hpp"
#include "util/codepage.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/model.hpp"

namespace wcv::frame {

namespace {

// A character as the message shows it: itself when printable, else its
// code ("U+0301", or "bytes that are not UTF-8").
std::string shown(char32_t c) {
    if (c == 0xFFFD) return "bytes que não são UTF-8";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    // Combining marks and other characters that do not stand alone are named by code.
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF || (c >= 0x300 && c < 0x370) || (c >= 0xFE00 && c <= 0xFE0F) || c == 0x200D) return code;
    std::string s = "\"";
    text::appendUtf8(s, c);
    return s + "\" (" + code + ")";
}

} // namespace

std::string entryTextFault(const EntryText& t) {
    if (t.qrValue && t.value.find_first_of("*:") != std::string_view::npos)
        return "O campo " + std::string(t.field) +
               " não pode conter \"*\" nem \":\", os separadores do QR-Code dos documentos.";
    // Characters XML cannot carry even as references (controls such as the
    // "soft line break" U+000B that word processors put in pasted text):
    // the signed document's request to the tax authority would not be XML.
    // (Bytes that are not UTF-8 read here as characters of their own value,
    // which XML allows: the code page's rule below names them.)
    std::u32string forbidden;
    for (char32_t c : text::toChars(t.value))
        if (!xml::isXmlCharacter(c) && forbidden.find(c) == std::u32string::npos) forbidden += c;
    if (!forbidden.empty()) {
        const std::string head = "O campo " + std::string(t.field) +
                                 " contém caracteres que os documentos e os pedidos à AT não admitem";
        if (t.secret) return head + ".";
        std::string list;
        for (std::size_t i = 0; i < forbidden.size() && i < 5; ++i) list += (i ? ", " : "") + shown(forbidden[i]);
        if (forbidden.size() > 5) list += ", ...";
        return head + ": " + list + ".";
    }
    const auto page = text::AnsiCodePage::current();
    const std::u32string bad = page->unheld(t.value);
    if (bad.empty()) return {};
    const std::string head = "O campo " + std::string(t.field) +
                             " contém caracteres que a base de dados não guarda (página de código " +
                             std::to_string(page->number()) + ")";
    if (t.secret) return head + ".";
    std::string list;
    for (std::size_t i = 0; i < bad.size() && i < 5; ++i) list += (i ? ", " : "") + shown(bad[i]);
    if (bad.size() > 5) list += ", ...";
    return head + ": " + list + ".";
}

std::string entryTextsFault(std::initializer_list<EntryText> texts) {
    for (const EntryText& t : texts)
        if (std::string fault = entryTextFault(t); !fault.empty()) return fault;
    return {};
}

std::string clientTextsFault(const cClient& c, std::string_view prefix) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"ClientName", &c.ClientName}, {"Address", &c.Address}, {"City", &c.City},
        {"Postal_Code", &c.Postal_Code}, {"Email", &c.Email}, {"WebSite", &c.WebSite},
        {"Phone", &c.Phone},           {"Fax", &c.Fax},         {"Observations", &c.Observations},
        {"Login", &c.Login},           {"Code", &c.Code},       {"FiscalID", &c.FiscalID},
        {"Country", &c.Country},
    };
    for (const auto& [name, value] : texts) {
        const std::string field = std::string(prefix) + name;
        const bool qr = value == &c.FiscalID || value == &c.Country;
        if (std::string fault = entryTextFault({field, *value, qr}); !fault.empty()) return fault;
    }
    return {};
}

std::string itemTextsFault(const cItem& item, std::string_view prefix) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"ProductName", &item.ProductName}, {"ProductDescription", &item.ProductDescription},
        {"Line_Note", &item.Line_Note},     {"Unit", &item.Unit},
        {"Id", &item.Id},
    };
    for (const auto& [name, value] : texts)
        if (std::string fault = entryTextFault({std::string(prefix) + name, *value}); !fault.empty()) return fault;
    return {};
}

std::string invoiceTextsFault(const cInvoice& invoice) {
    std::string fault = entryTextsFault({{"Observations", invoice.Observations},
                                         {"TaxExemption", invoice.TaxExemption}});
    if (fault.empty() && invoice.Client) {
        const cClient& c = *invoice.Client;
        fault = c.Code.empty() ? clientTextsFault(c, "Client.")
                               : entryTextsFault({{"Client.Address", c.Address},
                                                  {"Client.City", c.City},
                                                  {"Client.Postal_Code", c.Postal_Code}});
    }
    if (fault.empty() && invoice.Items) {
        const std::int32_t count = invoice.Items->Count();
        for (std::int32_t n = 1; n <= count && fault.empty(); ++n) {
            std::shared_ptr<cItem> line = invoice.Items->Item(n);
            if (!line) continue;
            const std::string at = "Items(" + std::to_string(n) + ").";
            fault = entryTextsFault({{at + "ProductName", line->ProductName},
                                     {at + "ProductDescription", line->ProductDescription},
                                     {at + "Line_Note", line->Line_Note},
                                     {at + "Unit", line->Unit}});
        }
    }
    return fault;
}

} // namespace wcv::frame
