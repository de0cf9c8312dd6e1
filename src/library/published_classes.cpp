// The published classes of the library, registered for calls by name the
// first time the class registry is used. Every class a host can reach through
// the C entry point or the command line is listed here, once.
#include "wcorvelin/clients.hpp"
#include "wcorvelin/dispatch.hpp"
#include "wcorvelin/docs.hpp"
#include "wcorvelin/items.hpp"
#include "wcorvelin/model.hpp"
#include "wcorvelin/readings.hpp"
#include "wcorvelin/taxes.hpp"

namespace wcv {

void registerPublishedClasses(ClassRegistry& registry) {
    // Data classes and their collections.
    for (const ClassInfo* ci : {&cClient::info(), &cTax::info(), &cTable::info(), &cItemReference::info(),
                                &cItem::info(), &cInvoice::info(), &cEquivalentItems::info(), &cItems::info(),
                                &cInvoices::info(), &cTables::info(), &cEquivalentItemsCOL::info(),
                                &cItemReferences::info(), &cTaxes::info()})
        registry.add(*ci);
    // Public API classes.
    registry.add(Iva::info());
    registry.add(TablesOP::info());
    registry.add(Docs::info());
    for (const ClassInfo* ci : {&LeiturasOP::info(), &CliLeituras::info(), &IDLeituras::info(), &Leitura::info(),
                                &CliLeiturasCOL::info(), &IDLeiturasCOL::info(), &LeituraCOL::info()})
        registry.add(*ci);
    registry.add(Clientes::info());
    registry.add(cSaldoCliente::info());
    registry.add(cExtracto::info());
    registry.add(cItemExtracto::info());
    registry.add(cItemExtractoCOL::info());
    registry.add(Produtos::info());
}

} // namespace wcv
