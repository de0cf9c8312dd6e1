// The VAT-rate class Iva and its collection cTaxes.
//
// Each public method sets the call up, opens its own connection(s) through its
// connection helper, reads or writes TabIva, closes everything and answers
// with its result; its single handler turns any failure into the result's
// error triple. Only sales rates (CompraVenda "V") are seen. Host texts reach
// the statements as bound parameters only.
#include "taxes/iva.hpp"

#include <utility>

#include "frame/entry_text.hpp"
#include "frame/record_helpers.hpp"
#include "frame/public_call.hpp"
#include "frame/sql_helper.hpp"
#include "model/collection_members.hpp"
#include "platform/db/db.hpp"
#include "util/ediv.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"

namespace wcv {

namespace {

// The columns of a rate that a cTax shows, as the reads select them.
constexpr const char* kRateColumns =
    "Descricao, Saft_TaxCountryRegion, Taxa, Codigo, Incluido, IvaPortes, IvaServicos";

// The statement that reads the sales rate whose `keyColumn` is the value bound.
std::string oneRateBy(std::string_view keyColumn) {
    return std::string("Select ") + kRateColumns + " From TabIva With (NoLock) Where CompraVenda='V' And " +
           std::string(keyColumn) + "=?";
}

// The members of a cTax that a TabIva row fills (a NULL raises 94).
void fillFromRow(cTax& tax, const db::Recordset& rs) {
    tax.TaxName = rs.value("Descricao").toString();
    tax.TaxRegion = rs.value("Saft_TaxCountryRegion").toString();
    tax.TaxValue = rs.value("Taxa").toCurrency();
    tax.Id = rs.value("Codigo").toString();
    tax.int_Incluido = rs.value("Incluido").toInt16();
    tax.int_Portes = rs.value("IvaPortes").toInt16();
    tax.int_Servicos = rs.value("IvaServicos").toInt16();
}

// Columns of a new rate that never come from the template: blanked.
constexpr std::string_view kBlankedColumns[] = {
    "Saft_TipoImpostoDescricao", "Saft_TipoTaxa",    "Saft_TipoTaxaDescricao", "Saft_TipoImposto",
    "Saft_TaxExpirationDate",    "Saft_TaxType",     "Saft_TaxCode",           "Saft_Description",
    "Saft_TaxExemptionReason",   "Equivalencia",     "MotivoIseIva"};

} // namespace

// ---------------------------------------------------------------------------
// cTaxes
// ---------------------------------------------------------------------------

std::shared_ptr<cTax> cTaxes::Add(const std::string& Id, const std::string& TaxName, Currency TaxValue,
                                  const std::string& TaxRegion, const std::string& TaxDefault, bool int_Error,
                                  std::int32_t int_ErrorCode, const std::string& int_ErrorDesc,
                                  std::int16_t int_Incluido, std::string_view sKey) {
    auto o = std::make_shared<cTax>();
    o->Id = Id;
    o->TaxName = TaxName;
    o->TaxValue = TaxValue;
    o->TaxRegion = TaxRegion;
    o->TaxDefault = TaxDefault;
    o->int_Error = int_Error;
    o->int_ErrorCode = int_ErrorCode;
    o->int_ErrorDesc = int_ErrorDesc;
    o->int_Incluido = int_Incluido;
    return addElement(std::move(o), sKey);
}

std::shared_ptr<cTax> cTaxes::AddObject(std::shared_ptr<cTax> Tax, std::string_view sKey) {
    return addElement(std::move(Tax), sKey);
}

// ---------------------------------------------------------------------------
// Iva
// ---------------------------------------------------------------------------

Iva::Iva() : sql_(std::make_unique<SQL>()) {}
Iva::~Iva() = default;

std::shared_ptr<cTax> Iva::readOne(const std::string& Server, const std::string& Login, const std::string& Password,
                                   const std::string& Database, const std::string& statement, const std::string& key) {
    return frame::objectCall<cTax>(*sql_, {Server, Login, Password, Database},
                                   [&](frame::PublicCall& call, cTax& result) {
                                       db::Connection& conn = call.open();
                                       db::Recordset rs = conn.openRecordset(statement, {Variant(key)});
                                       if (rs.eof())
                                           frame::setError(result, taxes::kTaxNotFoundCode, taxes::kTaxNotFoundText);
                                       else
                                           fillFromRow(result, rs);
                                   });
}

std::shared_ptr<cTax> Iva::getTaxByName(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database,
                                        const std::string& TaxName) {
    static const std::string statement = oneRateBy("Descricao");
    return readOne(Server, Login, Password, Database, statement, TaxName);
}

std::shared_ptr<cTax> Iva::getTaxByCodigo(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          const std::string& Codigo) {
    static const std::string statement = oneRateBy("Codigo");
    return readOne(Server, Login, Password, Database, statement, Codigo);
}

std::shared_ptr<cTaxes> Iva::getAllTaxes(const std::string& Server, const std::string& Login,
                                         const std::string& Password, const std::string& Database) {
    auto result = std::make_shared<cTaxes>();
    // A failure before or amid the list: one further element carries it.
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            db::Connection& conn = call.open();
            static const std::string statement =
                std::string("Select ") + kRateColumns + " From TabIva With (NoLock) Where CompraVenda='V' Order By Codigo";
            db::Recordset rs = conn.openRecordset(statement);
            if (rs.eof())
                result->Add("", "", Currency(), "", "", true, taxes::kNoTaxesCode, std::string(taxes::kNoTaxesText), 0);
            for (; !rs.eof(); rs.moveNext()) {
                // Every value is read before the element is appended, so that a
                // row that cannot be read leaves no half-filled element.
                cTax row;
                fillFromRow(row, rs);
                auto tax =
                    result->Add(row.Id, row.TaxName, row.TaxValue, row.TaxRegion, "0", false, 0, "", row.int_Incluido);
                tax->int_Portes = row.int_Portes;
                tax->int_Servicos = row.int_Servicos;
            }
        },
        [&](std::int32_t number, const std::string& text) {
            result->Add("", "", Currency(), "", "", true, number, text, 0);
        });
    return result;
}

std::shared_ptr<cTax> Iva::Tax_Create(const std::string& Server, const std::string& Login,
                                      const std::string& Password, const std::string& Database,
                                      const std::string& /*Codigo: not used*/, const std::shared_ptr<cTax>& Tax) {
    auto result = std::make_shared<cTax>();
    std::shared_ptr<cTax> answer; // the stored rate, when the call ends with one
    frame::run(
        *sql_, {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
          try {
            // What is read of the argument (an absent object reads as a new one).
            const std::string name = Tax ? Tax->TaxName : std::string();
            const std::string region = Tax ? Tax->TaxRegion : std::string();
            const Currency rate = Tax ? Tax->TaxValue : Currency();

            if (name.empty()) { // a name of blanks is a name
                frame::setError(*result, taxes::kEmptyNameCode, taxes::kEmptyNameText);
                return;
            }
            if (std::string fault = frame::entryTextsFault({{"TaxName", name}, {"TaxRegion", region}});
                !fault.empty()) {
                frame::setError(*result, frame::kEntryTextRefusedCode, fault);
                return;
            }
            // A rate of that name is answered as it is stored; nothing is written.
            if (auto existing = getTaxByName(Server, Login, Password, Database, name); !existing->Id.empty()) {
                answer = existing;
                return;
            }

            db::Connection& reads = call.open();
            db::Connection& writes = call.open();

            // The template: the active sales rate of the region (of any region
            // when none is given) whose code sorts last.
            std::string sql =
                "Select Top 1 TabIva.* From TabIva With (NoLock) Inner Join TabSituacao With (NoLock) "
                "On TabSituacao.Codigo=TabIva.Situacao Where TabSituacao.Movimenta=1 And TabIva.CompraVenda='V'";
            db::Params params;
            if (!region.empty()) {
                sql += " And TabIva.Saft_TaxCountryRegion=?";
                params.emplace_back(region);
            }
            sql += " Order By TabIva.Codigo Desc";
            db::Recordset tmpl = reads.openRecordset(sql, params);
            if (tmpl.eof()) {
                frame::setError(*result, taxes::kNoTemplateCode, taxes::kNoTemplateText);
                return;
            }
            // Texts that do not fit their columns are refused before anything
            // is written, with the number the database gives to such a text.
            // (A region too long for its column has no rate to copy, and is
            // answered as such above.)
            std::string_view tooLong;
            if (wcv::text::length(name) > taxes::kNameWidth) tooLong = taxes::kNameTooLongText;
            else if (wcv::text::length(region) > taxes::kRegionWidth) tooLong = taxes::kRegionTooLongText;
            if (!tooLong.empty()) {
                frame::setError(*result, db::hr::MultipleStep, tooLong);
                return;
            }

            // Checking the name, working out the next code and adding the row
            // happen in one transaction that first locks TabIva for writing, so
            // that two creations at the same time (in any process) can neither
            // take the same code nor both add a rate of the same name.
            writes.beginTrans();
            writes.execute("Update TabIva With (TabLockX) Set Codigo=Codigo Where NumRegisto<0");
            {
                db::Recordset same = writes.openRecordset(
                    "Select Codigo From TabIva Where CompraVenda='V' And Descricao=?", {Variant(name)});
                if (!same.eof()) {
                    // Another call added it since the first look.
                    const std::string code = same.value("Codigo").toString();
                    same.close();
                    writes.rollbackTrans();
                    answer = getTaxByCodigo(Server, Login, Password, Database, code);
                    return;
                }
            }
            const std::string next = frame::ProximoCodigoNumerico(writes, "TabIva", "Codigo");
            if (next.size() > taxes::kCodeWidth) {
                // Cut to two digits it would name a code already in use.
                writes.rollbackTrans();
                frame::setError(*result, taxes::kNoFreeCodeCode, std::string(taxes::kNoFreeCodeText) + next + ".");
                return;
            }
            const std::string newCode = gEDiv().Zerar(next, static_cast<std::int16_t>(taxes::kCodeWidth), "0", true);

            db::Recordset added =
                writes.openRecordset("Select * From TabIva Where NumRegisto<0", {}, db::CursorType::Updatable);
            added.addNew();
            for (int i = 0; i < tmpl.fieldCount(); ++i) {
                db::Field from = tmpl.field(i);
                if (equalsNoCase(from.name(), "NumRegisto") || equalsNoCase(from.name(), "Codigo")) continue;
                if (!added.hasField(from.name())) continue;
                added.field(from.name()).setValue(from.value());
            }
            added.field("Codigo").setValue(Variant(newCode));
            added.field("Descricao").setValue(Variant(name));
            added.field("DataSys").setValue(Variant(Date::now()));
            for (std::string_view column : kBlankedColumns) added.field(column).setValue(Variant(std::string()));
            added.field("Saft_TaxCountryRegion").setValue(Variant(region));
            added.field("Taxa").setValue(Variant(rate));
            added.field("TaxaInerente").setValue(Variant(Currency()));
            added.update();
            added.close();
            writes.commitTrans();
            tmpl.close();
            call.closeAll();
            // The stored row as a read of it answers.
            answer = getTaxByCodigo(Server, Login, Password, Database, newCode);
          } catch (const frame::ConnectionRefused&) {
            throw;
          } catch (...) {
            // A run-time failure of the creation is told with a line break
            // after its description, as the creation has always answered it.
            const frame::Failure f = frame::failureOf(std::current_exception());
            throw AutomationError(f.number, f.text + "\r");
          }
        },
        [&](std::int32_t number, const std::string& text) { frame::setError(*result, number, text); });
    return answer ? answer : result;
}

// ---------------------------------------------------------------------------
// Published members
// ---------------------------------------------------------------------------

namespace {

using model::addCommonMembers;
using model::addEnumeration;
using model::arg;
using model::asVariant;
using model::keyArg;
using model::money;
using model::objectArg;
using model::optionalKey;
using model::text;

ClassInfo makeTaxesInfo() {
    ClassBuilder<cTaxes> b("cTaxes");
    b.method("Add",
             {text("Id"), text("TaxName"), money("TaxValue"), text("TaxRegion"), text("TaxDefault"),
              arg("int_Error", ValueKind::Boolean), arg("int_ErrorCode", ValueKind::Long), text("int_ErrorDesc"),
              arg("int_Incluido", ValueKind::Integer), optionalKey()},
             [](cTaxes& c, std::vector<Variant>& a) {
                 return asVariant(c.Add(a[0].toString(), a[1].toString(), a[2].toCurrency(), a[3].toString(),
                                        a[4].toString(), a[5].toBool(), a[6].toInt32(), a[7].toString(),
                                        a[8].toInt16(), keyArg(a[9])));
             });
    b.method("AddObject", {arg("Tax", ValueKind::Object, "cTax"), optionalKey()},
             [](cTaxes& c, std::vector<Variant>& a) {
                 return asVariant(c.AddObject(objectArg<cTax>(a[0]), keyArg(a[1])));
             });
    addCommonMembers(b);
    addEnumeration<cTaxes, cTax>(b, "cTax", [](cTaxes& c, std::shared_ptr<cTax> e) { c.AddObject(std::move(e)); });
    return b.build();
}

ClassInfo makeIvaInfo() {
    ClassBuilder<Iva> b("Iva");
    b.method("getTaxByName", &Iva::getTaxByName, {"Server", "Login", "Password", "Database", "TaxName"});
    b.method("getTaxByCodigo", &Iva::getTaxByCodigo, {"Server", "Login", "Password", "Database", "Codigo"});
    b.method("Tax_Create", &Iva::Tax_Create, {"Server", "Login", "Password", "Database", "Codigo", "Tax"});
    b.method("getAllTaxes", &Iva::getAllTaxes, {"Server", "Login", "Password", "Database"});
    return b.build();
}

} // namespace

const ClassInfo& cTaxes::info() { static const ClassInfo ci = makeTaxesInfo(); return ci; }
const ClassInfo& Iva::info() { static const ClassInfo ci = makeIvaInfo(); return ci; }

} // namespace wcv
