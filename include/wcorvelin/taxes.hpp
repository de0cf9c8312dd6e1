// The VAT rates and the lookup lists that a host reads (and, for VAT rates,
// creates): the classes Iva and TablesOP, and cTaxes, the collection of VAT
// rates that Iva.getAllTaxes returns.
//
// Every method takes first the four connection strings Server, Login,
// Password and Database, sets the call up, opens its own connection, does its
// work, closes everything and returns its result; nothing is raised to the
// caller: how the call ended is told by the error triple of the result (of
// an element of a returned collection).
#pragma once

// Declarations of the published interface: exported from the shared library.
#pragma GCC visibility push(default)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wcorvelin/model.hpp"

namespace wcv {

class SQL;

// VAT rates (cTax).
class cTaxes : public TypedCollection<cTax> {
public:
    // Makes a cTax with these nine members (int_Portes and int_Servicos stay 0)
    // and appends it, keyed when sKey is not empty.
    std::shared_ptr<cTax> Add(const std::string& Id, const std::string& TaxName, Currency TaxValue,
                              const std::string& TaxRegion, const std::string& TaxDefault, bool int_Error,
                              std::int32_t int_ErrorCode, const std::string& int_ErrorDesc, std::int16_t int_Incluido,
                              std::string_view sKey = {});
    // Appends the object itself (not a copy) and returns it.
    std::shared_ptr<cTax> AddObject(std::shared_ptr<cTax> Tax, std::string_view sKey = {});

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }
};

// The sales VAT rates of the company database (TabIva rows whose CompraVenda
// is "V").
class Iva : public AutoObject {
public:
    Iva();
    ~Iva() override;

    // The sales rate named exactly TaxName; -1 "Imposto não encontrado" when
    // there is none.
    std::shared_ptr<cTax> getTaxByName(const std::string& Server, const std::string& Login,
                                       const std::string& Password, const std::string& Database,
                                       const std::string& TaxName);
    // The sales rate of code Codigo; -1 "Imposto não encontrado" when there is
    // none (a purchase rate's code included).
    std::shared_ptr<cTax> getTaxByCodigo(const std::string& Server, const std::string& Login,
                                         const std::string& Password, const std::string& Database,
                                         const std::string& Codigo);
    // The sales rate named Tax.TaxName: the stored one when it exists, else a
    // new one copied from the active sales rate of region Tax.TaxRegion (any
    // region when empty) with the last code, with rate Tax.TaxValue and the
    // next free two-digit code. Codigo is not used; Tax is not changed.
    std::shared_ptr<cTax> Tax_Create(const std::string& Server, const std::string& Login,
                                     const std::string& Password, const std::string& Database,
                                     const std::string& Codigo, const std::shared_ptr<cTax>& Tax);
    // Every sales rate by code, each with TaxDefault "0"; one element carrying
    // -3 when there is none.
    std::shared_ptr<cTaxes> getAllTaxes(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database);

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    std::shared_ptr<cTax> readOne(const std::string& Server, const std::string& Login, const std::string& Password,
                                  const std::string& Database, const std::string& statement, const std::string& key);
    std::unique_ptr<SQL> sql_;
};

// The code lists a host fills documents, clients and items with, each as a
// cTables of Code/Description pairs in code order.
class TablesOP : public AutoObject {
public:
    TablesOP();
    ~TablesOP() override;

    // Payment kinds: their SAF-T classification and name.
    std::shared_ptr<cTables> PagaComo_ListAll(const std::string& Server, const std::string& Login,
                                              const std::string& Password, const std::string& Database);
    std::shared_ptr<cTables> Countries_ListAll(const std::string& Server, const std::string& Login,
                                               const std::string& Password, const std::string& Database);
    // VAT exemption reasons: code and legal mention.
    std::shared_ptr<cTables> MotivosIseIva_ListAll(const std::string& Server, const std::string& Login,
                                                   const std::string& Password, const std::string& Database);
    // One of the group, family and sub-family tables of clients and items
    // (TabGrupoCli, TabFamCli, TabSubFamCli, TabGrupoPro, TabFamPro,
    // TabSubFamPro, in any letter case); any other name is refused with
    // kInvalidTableCode before anything is read.
    std::shared_ptr<cTables> Grupo_Fam_SubFam_ListAll(const std::string& Server, const std::string& Login,
                                                      const std::string& Password, const std::string& Database,
                                                      const std::string& Tabela);

    // Refusal of a table name outside the six: code and the start of its text
    // (followed by the name given).
    static constexpr std::int32_t kInvalidTableCode = -2;
    static constexpr std::string_view kInvalidTableText = "Tabela inválida: ";

    static const ClassInfo& info();
    const ClassInfo& classInfo() const override { return info(); }

private:
    std::shared_ptr<cTables> list(const std::string& Server, const std::string& Login, const std::string& Password,
                                  const std::string& Database, std::string_view table, std::string_view codeColumn,
                                  std::string_view textColumn);
    std::unique_ptr<SQL> sql_;
};

} // namespace wcv

#pragma GCC visibility pop
