// The VAT-rate class Iva and its collection cTaxes.
//
// Each public method sets the call up, opens its own connection(s) through its
// connection helper, reads or writes TabIva, closes everything and answers
// with its result; its single handler turns any failure into the result's
// error triple. Only sales rates (CompraVenda "V") are seen. Host texts reach
// the statements as bound parameters only.
#include "taxes/iva.hpp"

#include <utility>

#include "frame/record_helpers.hpp"
#include "frame/session.hpp"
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

template <class R> void setError(R& r, std::int32_t code, std::string_view text) {
    r.int_Error = true;
    r.int_ErrorCode = code;
    r.int_ErrorDesc = std::string(text);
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

// Closes whatever is still open, ignoring failures (the handler's clean-up).
void closeQuietly(db::Recordset& rs) {
    try {
        if (rs.isOpen()) {
            if (rs.updatable() && rs.editing()) rs.cancelUpdate();
            rs.close();
        }
    } catch (...) {
    }
}
void closeQuietly(db::Connection& conn) {
    try {
        if (conn.isOpen()) {
            if (conn.inTransaction()) conn.rollbackTrans();
            conn.close();
        }
    } catch (...) {
    }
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
                                   const std::string& Database, std::string_view keyColumn, const std::string& key) {
    auto result = std::make_shared<cTax>();
    if (!frame::setUpOrFail(*result, Server, Login, Password, Database)) return result;
    db::Connection conn;
    if (!frame::openOrFail(*result, *sql_, conn, Server, Login, Password, Database)) return result;
    db::Recordset rs;
    const bool ok = frame::trapFailure(
        [&] {
            rs = conn.openRecordset(std::string("Select ") + kRateColumns + " From TabIva With (NoLock) " +
                                        "Where CompraVenda='V' And " + std::string(keyColumn) + "=?",
                                    {Variant(key)});
            if (rs.eof()) {
                setError(*result, taxes::kTaxNotFoundCode, taxes::kTaxNotFoundText);
            } else {
                fillFromRow(*result, rs);
            }
            rs.close();
            conn.close();
        },
        [&](std::int32_t number, const std::string& text) {
            *result = cTax();
            setError(*result, number, text);
        });
    if (!ok) {
        closeQuietly(rs);
        closeQuietly(conn);
    }
    return result;
}

std::shared_ptr<cTax> Iva::getTaxByName(const std::string& Server, const std::string& Login,
                                        const std::string& Password, const std::string& Database,
                                        const std::string& TaxName) {
    return readOne(Server, Login, Password, Database, "Descricao", TaxName);
}

std::shared_ptr<cTax> Iva::getTaxByCodigo(const std::string& Server, const std::string& Login,
                                          const std::string& Password, const std::string& Database,
                                          const std::string& Codigo) {
    return readOne(Server, Login, Password, Database, "Codigo", Codigo);
}

std::shared_ptr<cTaxes> Iva::getAllTaxes(const std::string& Server, const std::string& Login,
                                         const std::string& Password, const std::string& Database) {
    auto result = std::make_shared<cTaxes>();
    // A failure before or amid the list: one further element carries it.
    auto failWith = [&](std::int32_t number, const std::string& text) {
        result->Add("", "", Currency(), "", "", true, number, text, 0);
    };
    if (!frame::setUpOrFail(Server, Login, Password, Database, failWith)) return result;
    db::Connection conn;
    if (!sql_->OpenConnection(conn, Server, Login, Password, Database)) {
        failWith(sql_->LastErrC, sql_->LastErrD);
        return result;
    }
    db::Recordset rs;
    const bool ok = frame::trapFailure(
        [&] {
            rs = conn.openRecordset(std::string("Select ") + kRateColumns +
                                    " From TabIva With (NoLock) Where CompraVenda='V' Order By Codigo");
            if (rs.eof()) {
                result->Add("", "", Currency(), "", "", true, taxes::kNoTaxesCode, std::string(taxes::kNoTaxesText), 0);
            }
            for (; !rs.eof(); rs.moveNext()) {
                // Every value is read before the element is appended, so that a
                // row that cannot be read leaves no half-filled element.
                cTax row;
                fillFromRow(row, rs);
                auto tax = result->Add(row.Id, row.TaxName, row.TaxValue, row.TaxRegion, "0", false, 0, "",
                                       row.int_Incluido);
                tax->int_Portes = row.int_Portes;
                tax->int_Servicos = row.int_Servicos;
            }
            rs.close();
            conn.close();
        },
        failWith);
    if (!ok) {
        closeQuietly(rs);
        closeQuietly(conn);
    }
    return result;
}

std::shared_ptr<cTax> Iva::Tax_Create(const std::string& Server, const std::string& Login,
                                      const std::string& Password, const std::string& Database,
                                      const std::string& /*Codigo: not used*/, const std::shared_ptr<cTax>& Tax) {
    auto result = std::make_shared<cTax>();
    if (!frame::setUpOrFail(*result, Server, Login, Password, Database)) return result;

    // What is read of the argument (an absent object reads as a new one).
    const std::string name = Tax ? Tax->TaxName : std::string();
    const std::string region = Tax ? Tax->TaxRegion : std::string();
    const Currency rate = Tax ? Tax->TaxValue : Currency();

    if (name.empty()) { // a name of blanks is a name
        setError(*result, taxes::kEmptyNameCode, taxes::kEmptyNameText);
        return result;
    }
    // A rate of that name is answered as it is stored; nothing is written.
    if (auto existing = getTaxByName(Server, Login, Password, Database, name); !existing->Id.empty())
        return existing;

    db::Connection reads;
    db::Connection writes;
    if (!frame::openOrFail(*result, *sql_, reads, Server, Login, Password, Database)) return result;
    if (!frame::openOrFail(*result, *sql_, writes, Server, Login, Password, Database)) {
        closeQuietly(reads);
        return result;
    }

    db::Recordset tmpl;
    db::Recordset added;
    std::string newCode;
    bool refused = false;
    const bool ok = frame::trapFailure(
        [&] {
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
            tmpl = reads.openRecordset(sql, params);
            if (tmpl.eof()) {
                setError(*result, taxes::kNoTemplateCode, taxes::kNoTemplateText);
                refused = true;
                tmpl.close();
                writes.close();
                reads.close();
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
                setError(*result, db::hr::MultipleStep, tooLong);
                refused = true;
                tmpl.close();
                writes.close();
                reads.close();
                return;
            }

            // The next code is worked out and its row added in one transaction
            // that first locks TabIva for writing, so that two creations at
            // the same time cannot take the same code.
            writes.beginTrans();
            writes.execute("Update TabIva With (TabLockX) Set Codigo=Codigo Where NumRegisto<0");
            const std::string next = frame::ProximoCodigoNumerico(writes, "TabIva", "Codigo");
            if (next.size() > taxes::kCodeWidth) {
                // Cut to two digits it would name a code already in use.
                writes.rollbackTrans();
                setError(*result, taxes::kNoFreeCodeCode, std::string(taxes::kNoFreeCodeText) + next + ".");
                refused = true;
                tmpl.close();
                writes.close();
                reads.close();
                return;
            }
            newCode = gEDiv().Zerar(next, static_cast<std::int16_t>(taxes::kCodeWidth), "0", true);

            added = writes.openRecordset("Select * From TabIva Where NumRegisto<0", {}, db::CursorType::Updatable);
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
            writes.close();
            reads.close();
        },
        [&](std::int32_t number, const std::string& text) {
            setError(*result, number, text + "\r");
        });
    if (!ok) {
        closeQuietly(added);
        closeQuietly(tmpl);
        closeQuietly(writes);
        closeQuietly(reads);
        return result;
    }
    if (refused) return result;
    // The stored row as a read of it answers.
    return getTaxByCodigo(Server, Login, Password, Database, newCode);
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

// A text argument (by reference, as every published argument).
ParamInfo textArg(std::string name) { return model::text(std::move(name)); }

std::vector<ParamInfo> connectionParams() {
    return {textArg("Server"), textArg("Login"), textArg("Password"), textArg("Database")};
}
std::vector<ParamInfo> connectionParamsAnd(std::initializer_list<ParamInfo> more) {
    auto p = connectionParams();
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

ClassInfo makeTaxesInfo() {
    ClassBuilder<cTaxes> b("cTaxes");
    b.method("Add",
             {textArg("Id"), textArg("TaxName"), money("TaxValue"), textArg("TaxRegion"), textArg("TaxDefault"),
              arg("int_Error", ValueKind::Boolean), arg("int_ErrorCode", ValueKind::Long), textArg("int_ErrorDesc"),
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
    b.method("getTaxByName", connectionParamsAnd({textArg("TaxName")}), [](Iva& o, std::vector<Variant>& a) {
        return asVariant(o.getTaxByName(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                                        a[4].toString()));
    });
    b.method("getTaxByCodigo", connectionParamsAnd({textArg("Codigo")}), [](Iva& o, std::vector<Variant>& a) {
        return asVariant(o.getTaxByCodigo(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                                          a[4].toString()));
    });
    b.method("Tax_Create", connectionParamsAnd({textArg("Codigo"), arg("Tax", ValueKind::Object, "cTax")}),
             [](Iva& o, std::vector<Variant>& a) {
                 return asVariant(o.Tax_Create(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(),
                                               a[4].toString(), objectArg<cTax>(a[5])));
             });
    b.method("getAllTaxes", connectionParams(), [](Iva& o, std::vector<Variant>& a) {
        return asVariant(o.getAllTaxes(a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString()));
    });
    return b.build();
}

const Registrar regTaxes(+[] { return cTaxes::info(); });
const Registrar regIva(+[] { return Iva::info(); });

} // namespace

const ClassInfo& cTaxes::info() { static const ClassInfo ci = makeTaxesInfo(); return ci; }
const ClassInfo& Iva::info() { static const ClassInfo ci = makeIvaInfo(); return ci; }

} // namespace wcv
