// What the company database can hold of a text: the one rule that every
// public method applies to the texts it is about to store, where they enter.
//
// The desktop ERP's text columns hold the installation's single-byte ANSI
// code page (the setting [regional] AnsiCodePage, Windows-1252 when missing):
// on SQL Server a character outside it is not stored as given, and the
// control seal, enciphered in that code page, would no longer match the text
// it seals, so the document could never be printed. A text with such a
// character is therefore refused before anything is written, with an error
// naming the field. Widths of columns count characters of the code page,
// which, once a text passes this rule, are its characters.
//
// Nor may a text hold a character that XML 1.0 does not allow even as a
// reference (a C0 control other than tab, line feed and carriage return, such
// as the "soft line break" U+000B pasted from word processors; U+FFFE,
// U+FFFF): the request that tells the tax authority of the signed document
// would not be XML, and every retry would fail. The error names the field and
// the code points.
//
// Values that go into the fiscal QR code (the client's tax number and
// country) may not hold the code's separators "*" and ":", which the QR
// builder refuses at print time; they are refused here too.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wcv {
class cClient;
class cInvoice;
class cItem;
} // namespace wcv

namespace wcv::frame {

// The error code of a text refused by this rule, in every public method.
inline constexpr std::int32_t kEntryTextRefusedCode = -60;

struct EntryText {
    std::string_view field; // the name the host knows the value by ("Client.ClientName")
    std::string_view value;
    bool qrValue = false;   // goes into the fiscal QR code
    bool secret = false;    // a password: the message does not show its characters
};

// Why the text cannot be stored as given, or "" when it can.
std::string entryTextFault(const EntryText& text);
// The first fault among the texts, or "" when all can be stored.
std::string entryTextsFault(std::initializer_list<EntryText> texts);
// The first fault among the texts of a client that the client methods store
// (its name, address, tax number, contacts, observations, login and code),
// each field named after `prefix` ("Client." in a document).
std::string clientTextsFault(const cClient& client, std::string_view prefix = {});
// The same for an item or a document line: its name, description, notes,
// unit and code (the VAT rate is only looked up, never made from these).
std::string itemTextsFault(const cItem& item, std::string_view prefix = {});
// The same for a document or an order the host gives: its observations and
// exemption reason, its lines' texts ("Items(n).ProductName"; a line's code
// only names an item) and its client's stored texts ("Client.", all of a new
// client, the address of a known one).
std::string invoiceTextsFault(const cInvoice& invoice);

} // namespace wcv::frame
