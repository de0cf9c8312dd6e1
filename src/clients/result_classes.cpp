// The result classes of a client's balance and statement: cSaldoCliente,
// cExtracto, cItemExtracto and the collection cItemExtractoCOL, with their
// published members in the order hosts bind them.
#include <utility>

#include "model/collection_members.hpp"
#include "wcorvelin/clients.hpp"

namespace wcv {

using model::addCommonMembers;
using model::addEnumeration;
using model::asVariant;
using model::keyArg;
using model::money;
using model::optionalKey;
using model::text;

std::shared_ptr<cItemExtracto> cItemExtractoCOL::Add(const std::string& Data, const std::string& Tipo,
                                                     const std::string& TipoDesc, const std::string& Numero,
                                                     const std::string& DocID, Currency TotalDoc,
                                                     const std::string& Afecta, Currency SaldoDoc,
                                                     std::string_view sKey) {
    auto line = std::make_shared<cItemExtracto>();
    line->Data = Data;
    line->Tipo = Tipo;
    line->TipoDesc = TipoDesc;
    line->Numero = Numero;
    line->DocID = DocID;
    line->TotalDoc = TotalDoc;
    line->Afecta = Afecta;
    line->SaldoDoc = SaldoDoc;
    return addElement(std::move(line), sKey);
}

const ClassInfo& cSaldoCliente::info() {
    static const ClassInfo ci = ClassBuilder<cSaldoCliente>("cSaldoCliente")
                                    .prop("int_ErrorDesc", &cSaldoCliente::int_ErrorDesc)
                                    .prop("int_ErrorCode", &cSaldoCliente::int_ErrorCode)
                                    .prop("int_Error", &cSaldoCliente::int_Error)
                                    .prop("DataSaldo", &cSaldoCliente::DataSaldo)
                                    .prop("Saldo", &cSaldoCliente::Saldo)
                                    .prop("Descricao", &cSaldoCliente::Descricao)
                                    .prop("Codigo", &cSaldoCliente::Codigo)
                                    .build();
    return ci;
}

const ClassInfo& cItemExtracto::info() {
    static const ClassInfo ci = ClassBuilder<cItemExtracto>("cItemExtracto")
                                    .prop("SaldoDoc", &cItemExtracto::SaldoDoc)
                                    .prop("Afecta", &cItemExtracto::Afecta)
                                    .prop("TotalDoc", &cItemExtracto::TotalDoc)
                                    .prop("DocID", &cItemExtracto::DocID)
                                    .prop("Numero", &cItemExtracto::Numero)
                                    .prop("TipoDesc", &cItemExtracto::TipoDesc)
                                    .prop("Tipo", &cItemExtracto::Tipo)
                                    .prop("Data", &cItemExtracto::Data)
                                    .build();
    return ci;
}

const ClassInfo& cItemExtractoCOL::info() {
    static const ClassInfo ci = [] {
        ClassBuilder<cItemExtractoCOL> b("cItemExtractoCOL");
        b.method("Add",
                 {text("Data"), text("Tipo"), text("TipoDesc"), text("Numero"), text("DocID"), money("TotalDoc"),
                  text("Afecta"), money("SaldoDoc"), optionalKey()},
                 [](cItemExtractoCOL& c, std::vector<Variant>& a) {
                     return asVariant(c.Add(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                                            a[4].toString(), a[5].toCurrency(), a[6].toString(), a[7].toCurrency(),
                                            keyArg(a[8])));
                 });
        addCommonMembers(b);
        addEnumeration<cItemExtractoCOL, cItemExtracto>(
            b, "cItemExtracto",
            [](cItemExtractoCOL& c, std::shared_ptr<cItemExtracto> e) { c.appendExisting(std::move(e)); });
        return b.build();
    }();
    return ci;
}

const ClassInfo& cExtracto::info() {
    static const ClassInfo ci = ClassBuilder<cExtracto>("cExtracto")
                                    .prop("int_ErrorDesc", &cExtracto::int_ErrorDesc)
                                    .prop("int_ErrorCode", &cExtracto::int_ErrorCode)
                                    .prop("int_Error", &cExtracto::int_Error)
                                    .ref("Detalhe", &cExtracto::Detalhe, "cItemExtractoCOL")
                                    .prop("DataSaldo", &cExtracto::DataSaldo)
                                    .prop("Saldo", &cExtracto::Saldo)
                                    .prop("SaldoIni", &cExtracto::SaldoIni)
                                    .prop("Descricao", &cExtracto::Descricao)
                                    .prop("Codigo", &cExtracto::Codigo)
                                    .build();
    return ci;
}

} // namespace wcv
