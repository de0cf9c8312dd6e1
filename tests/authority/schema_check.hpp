// Test support: the check of a SOAP envelope of the tax-authority services
// (request, answer or fault) against the schema the tests keep of the
// authority's published formats (tests/authority/schema/at.xsd), with
// libxml2's schema validation. The stand-in authority checks every request
// against the same files.
#pragma once

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <memory>
#include <mutex>
#include <string>

#include "host/stand_ins.hpp"

namespace wcv::test {

namespace detail_esquema {

inline void recolhe(void* ctx, const xmlError* e) {
    auto* out = static_cast<std::string*>(ctx);
    if (!e || !e->message) return;
    if (!out->empty()) *out += "\n";
    *out += "line " + std::to_string(e->line) + ": " + e->message;
    while (!out->empty() && out->back() == '\n') out->pop_back();
}

struct Esquema {
    xmlSchemaPtr schema = nullptr;
    std::string problema;
    Esquema() {
        const std::string ficheiro = host::standInScript("tests/authority/schema/at.xsd").string();
        xmlSchemaParserCtxtPtr ctx = xmlSchemaNewParserCtxt(ficheiro.c_str());
        if (!ctx) {
            problema = "the schema " + ficheiro + " cannot be opened";
            return;
        }
        xmlSchemaSetParserStructuredErrors(ctx, reinterpret_cast<xmlStructuredErrorFunc>(&recolhe), &problema);
        schema = xmlSchemaParse(ctx);
        xmlSchemaFreeParserCtxt(ctx);
        if (!schema && problema.empty()) problema = "the schema " + ficheiro + " cannot be read";
    }
    ~Esquema() {
        if (schema) xmlSchemaFree(schema);
    }
};

} // namespace detail_esquema

// "" when `xml` is a valid envelope of the authority's services, else what is wrong.
inline std::string validaEsquemaAT(const std::string& xml) {
    static detail_esquema::Esquema esquema;
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    if (!esquema.schema) return "no schema: " + esquema.problema;
    std::string erros;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "envelope.xml", "UTF-8", XML_PARSE_NONET);
    if (!doc) return "not XML";
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(esquema.schema);
    xmlSchemaSetValidStructuredErrors(v, reinterpret_cast<xmlStructuredErrorFunc>(&detail_esquema::recolhe), &erros);
    const int rc = xmlSchemaValidateDoc(v, doc);
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
    if (rc == 0) return {};
    return erros.empty() ? "invalid (code " + std::to_string(rc) + ")" : erros;
}

} // namespace wcv::test
