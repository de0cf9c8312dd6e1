// The meter-readings class LeiturasOP. Each method runs in the one public-call
// frame with one connection of its own; the lists answer a failure with a
// last element carrying it, the other methods in the error triple of a
// cTable whose Code and Description read "200" and "Ok" once the connection
// is open (a failure keeps them as far as they were set).
#include "wcorvelin/readings.hpp"

#include <cctype>
#include <limits>

#include "frame/call_state.hpp"
#include "frame/public_call.hpp"
#include "frame/record_helpers.hpp"
#include "frame/sql_helper.hpp"
#include "platform/db/db.hpp"
#include "util/ediv.hpp"

namespace wcv {

namespace {

// Refusals of the argument checks.
constexpr std::int32_t kNoClientCode = -101;
constexpr std::string_view kNoClientText = "O cliente não foi indicado";
constexpr std::int32_t kNoMeterCode = -102;
constexpr std::string_view kNoMeterText = "O identificador não foi indicado";
constexpr std::string_view kNoRecIdText = "O identificador da leitura não foi indicado";
constexpr std::int32_t kNotPositiveCode = -103;
constexpr std::string_view kNotPositiveText = "A leitura tem que ser um número positivo";
// Answers after the connection is open.
constexpr std::int32_t kNoPointCheckCode = 400;
constexpr std::string_view kNoPointCheckText = "A combinação de cliente / identificador não foi encontrada";
constexpr std::int32_t kNoPointInsertCode = 300;
constexpr std::int32_t kNotFoundCode = 404;
constexpr std::string_view kNotFoundText = "Registo não encontrado";
constexpr std::int32_t kRefusedCode = 401;
constexpr std::string_view kNotOursText = "Registo não efectuado pelo WcWebService";
constexpr std::string_view kOtherClientText = "Registo não pertencente ao cliente indicado";
constexpr std::string_view kInvoicedText = "Registo já facturado";
constexpr std::string_view kNotLatestText =
    "Só pode eliminar a última recolha efectuada através do WCWebService que ainda não se encontre facturada";
constexpr std::string_view kStillThereText = "O registo indicado não pode ser eliminado. Pode já ter sido processado.";

// The origin codes of readings and their names; 3 is this service.
constexpr const char* kOrigins = "0:Não definida;1:Medorix;2:Tascadel;3:WCWebService;";
constexpr std::int16_t kOurOrigin = 3;
// The meter-address description of address code "000" (the client record's).
constexpr const char* kClientRecordAddress = "Morada definida na ficha do cliente";

// A listed value: a Null (a missing address row or postal code) reads as an
// empty text instead of failing the whole list.
std::string textOf(const db::Recordset& rs, std::string_view column) {
    return db::textOrEmpty(rs.value(column));
}

// The error member that ends a failed list: only the error triple set.
template <class E, class C> void appendError(C& list, std::int32_t number, const std::string& text) {
    auto e = std::make_shared<E>();
    frame::setError(*e, number, text);
    list.AddObject(std::move(e));
}

void setOk(cTable& t) {
    t.Code = "200";
    t.Description = "Ok";
}

// The failure of a cTable method: only the error triple, Code and
// Description as far as they were set.
auto tripleOnly(cTable& t) {
    return [&t](std::int32_t number, const std::string& text) { frame::setError(t, number, text); };
}

// One address value: the client record's for code "000", else the address
// row's.
std::string addressValue(const char* codeColumn, const char* clientValue, const char* rowValue) {
    return std::string("Case When Clientes_Leituras.") + codeColumn + "='000' Then " + clientValue + " Else " +
           rowValue + " End";
}

} // namespace

LeiturasOP::LeiturasOP() = default;
LeiturasOP::~LeiturasOP() = default;

SQL& LeiturasOP::sql() {
    if (!sql_) sql_ = std::make_unique<SQL>();
    return *sql_;
}

std::shared_ptr<CliLeiturasCOL> LeiturasOP::ListIdentificadores(std::string Server, std::string Login,
                                                                std::string Password, std::string Database,
                                                                std::string Cliente, std::string Identificador,
                                                                std::string DescMoradaLeitura) {
    auto result = std::make_shared<CliLeiturasCOL>();
    sql().ResetError();
    frame::run(
        sql(), {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            if (Cliente.empty()) return appendError<CliLeituras>(*result, kNoClientCode, std::string(kNoClientText));
            db::Connection& conn = call.open();
            const std::string leDescricao =
                addressValue("MoradaContador", (std::string("'") + kClientRecordAddress + "'").c_str(),
                             "ClientesMoradasLE.Descricao");
            std::string sql =
                "Select Distinct Clientes_Leituras.Cliente, Clientes_Leituras.Identificador As Identificador, "
                "Clientes_Leituras.Produto As Produto, Produtos.Descricao As ProdutoDesc, " +
                addressValue("Morada", (std::string("'") + kClientRecordAddress + "'").c_str(),
                             "ClientesMoradas.Descricao") +
                " As MorFTDescricao, " + addressValue("Morada", "Clientes.Morada", "ClientesMoradas.Morada") +
                " As MorFTMorada, " + addressValue("Morada", "Clientes.Local", "ClientesMoradas.Local") +
                " As MorFTLocalidade, " + addressValue("Morada", "Clientes.CodPost", "ClientesMoradas.CodPost") +
                " As MorFTCodPost, " + addressValue("Morada", "V_TabPostal.Descricao", "CodPostMorada.Descricao") +
                " As MorFTCodPostDesc, " + addressValue("Morada", "Clientes.Telefone", "ClientesMoradas.Telefone") +
                " As MorFTTelefone, " + addressValue("Morada", "Clientes.Telemovel", "ClientesMoradas.Telemovel") +
                " As MorFTTlm, " + leDescricao + " As MorLEDescricao, " +
                addressValue("MoradaContador", "Clientes.Morada", "ClientesMoradasLE.Morada") + " As MorLEMorada, " +
                addressValue("MoradaContador", "Clientes.Local", "ClientesMoradasLE.Local") +
                " As MorLELocalidade, " +
                addressValue("MoradaContador", "Clientes.CodPost", "ClientesMoradasLE.CodPost") +
                " As MorLECodPost, " +
                addressValue("MoradaContador", "V_TabPostal.Descricao", "CodPostMoradaLE.Descricao") +
                " As MorLECodPostDesc, " +
                addressValue("MoradaContador", "Clientes.Telefone", "ClientesMoradasLE.Telefone") +
                " As MorLETelefone, " +
                addressValue("MoradaContador", "Clientes.Telemovel", "ClientesMoradasLE.Telemovel") +
                " As MorLETlm"
                " From Clientes_Leituras With (NoLock)"
                " Inner Join Produtos With (NoLock) On Produtos.Codigo=Clientes_Leituras.Produto"
                " Inner Join Clientes With (NoLock) On Clientes.Codigo=Clientes_Leituras.Cliente"
                " Left Join ClientesMoradas With (NoLock) On ClientesMoradas.Cliente=Clientes_Leituras.Cliente"
                " And ClientesMoradas.Codigo=Clientes_Leituras.Morada"
                " Left Join ClientesMoradas As ClientesMoradasLE With (NoLock)"
                " On ClientesMoradasLE.Cliente=Clientes_Leituras.Cliente"
                " And ClientesMoradasLE.Codigo=Clientes_Leituras.MoradaContador"
                " Left Join V_TabPostal On V_TabPostal.Codigo=Clientes.CodPost"
                " Left Join V_TabPostal As CodPostMorada On CodPostMorada.Codigo=ClientesMoradas.CodPost"
                " Left Join V_TabPostal As CodPostMoradaLE On CodPostMoradaLE.Codigo=ClientesMoradasLE.CodPost"
                " Where Clientes_Leituras.ProdutoRecolha='Sim' And Clientes_Leituras.Cliente=?";
            db::Params params{Variant(Cliente)};
            if (!Identificador.empty()) {
                sql += " And Clientes_Leituras.Identificador=?";
                params.emplace_back(Identificador);
            }
            if (!DescMoradaLeitura.empty()) {
                sql += " And " + leDescricao + " Like ?";
                params.emplace_back(DescMoradaLeitura);
            }
            sql += " Order By Clientes_Leituras.Identificador";
            db::Recordset rs = conn.openRecordset(sql, params);
            for (; !rs.eof(); rs.moveNext()) {
                result->Add(textOf(rs, "Produto"), textOf(rs, "ProdutoDesc"), textOf(rs, "Identificador"),
                            textOf(rs, "MorFTDescricao"), textOf(rs, "MorFTMorada"), textOf(rs, "MorFTLocalidade"),
                            textOf(rs, "MorFTCodPost"), textOf(rs, "MorFTCodPostDesc"), textOf(rs, "MorFTTelefone"),
                            textOf(rs, "MorFTTlm"), textOf(rs, "MorLEDescricao"), textOf(rs, "MorLEMorada"),
                            textOf(rs, "MorLELocalidade"), textOf(rs, "MorLECodPost"),
                            textOf(rs, "MorLECodPostDesc"), textOf(rs, "MorLETelefone"), textOf(rs, "MorLETlm"));
            }
        },
        [&](std::int32_t number, const std::string& text) {
            // The members already listed stay in front of the error member.
            appendError<CliLeituras>(*result, number, text);
        });
    return result;
}

std::shared_ptr<IDLeiturasCOL> LeiturasOP::ListLeituras(std::string Server, std::string Login, std::string Password,
                                                        std::string Database, std::string Cliente,
                                                        std::string Identificador, std::string DataIni,
                                                        std::string DataFim, bool OrderAscending) {
    auto result = std::make_shared<IDLeiturasCOL>();
    sql().ResetError();
    frame::run(
        sql(), {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            if (Cliente.empty()) return appendError<IDLeituras>(*result, kNoClientCode, std::string(kNoClientText));
            db::Connection& conn = call.open();
            // The same filter over both tables, its values bound once each.
            db::Params params;
            auto filter = [&](const char* table) {
                std::string f = std::string(" Where ") + table + ".Cliente=?";
                params.emplace_back(Cliente);
                if (!Identificador.empty()) {
                    f += std::string(" And ") + table + ".Identificador=?";
                    params.emplace_back(Identificador);
                }
                if (!DataIni.empty()) {
                    f += std::string(" And ") + table + ".Data>=?";
                    params.emplace_back(DataIni);
                }
                if (!DataFim.empty()) {
                    f += std::string(" And ") + table + ".Data<=?";
                    params.emplace_back(DataFim);
                }
                return f;
            };
            std::string sql =
                "Select Identificador, Data, Quantidade As Leitura, TipoFac, NumeroFac, DataFac, Estimativa, Origem,"
                " NumRegisto, Concat('O', Cast(NumRegisto As varchar(15))) As RecID From MovLeituras" +
                filter("MovLeituras") +
                " Union Select Identificador, Data, Quantidade As Leitura, '' As TipoFac, '' As NumeroFac,"
                " '' As DataFac, 'N' As Estimativa, Origem, NumRegisto,"
                " Concat('P', Cast(NumRegisto As varchar(15))) As RecID From MovLeiturasREC" +
                filter("MovLeiturasREC") + " And MovLeiturasREC.Integrado=0";
            sql += OrderAscending ? " Order By Identificador, Data, NumRegisto"
                                  : " Order By Identificador, Data Desc, NumRegisto Desc";
            db::Recordset rs = conn.openRecordset(sql, params);
            EDiv& ediv = gEDiv();
            while (!rs.eof()) {
                const std::string meter = textOf(rs, "Identificador");
                auto member = result->Add(meter);
                while (!rs.eof() && textOf(rs, "Identificador") == meter) {
                    std::string dataFac = textOf(rs, "DataFac");
                    const std::string docFact =
                        textOf(rs, "TipoFac") + textOf(rs, "NumeroFac") + dataFac.substr(0, std::min<std::size_t>(4, dataFac.size()));
                    Variant quantity = rs.value("Leitura");
                    Variant origin = rs.value("Origem");
                    const std::int16_t origem = origin.isNull() ? std::int16_t{0} : origin.toInt16();
                    member->Leituras->Add(textOf(rs, "Data"), quantity.isNull() ? Currency() : quantity.toCurrency(),
                                          docFact, textOf(rs, "Estimativa") == "S", origem,
                                          ediv.eselChave(std::to_string(origem), kOrigins), textOf(rs, "RecID"));
                    rs.moveNext();
                }
            }
        },
        [&](std::int32_t number, const std::string& text) { appendError<IDLeituras>(*result, number, text); });
    return result;
}

std::shared_ptr<cTable> LeiturasOP::CheckLeitura(std::string Server, std::string Login, std::string Password,
                                                 std::string Database, std::string Cliente, std::string Identificador,
                                                 Currency Leitura) {
    auto result = std::make_shared<cTable>();
    cTable& t = *result;
    frame::run(
        sql(), {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            if (Cliente.empty()) return frame::setError(t, kNoClientCode, kNoClientText);
            if (Identificador.empty()) return frame::setError(t, kNoMeterCode, kNoMeterText);
            if (Leitura <= Currency()) return frame::setError(t, kNotPositiveCode, kNotPositiveText);
            db::Connection& conn = call.open();
            setOk(t);
            // The meter's statistics over its processed readings under any
            // client (0 for an empty selection).
            db::Recordset rs = conn.openRecordset(
                "Select"
                " IsNull((Select Min(M.Diferenca) From MovLeituras M Where M.Identificador=CL.Identificador"
                " And M.ProdutoRecolha='Sim' And M.Quantidade>0), 0) As Minimo,"
                " IsNull((Select Max(M.Diferenca) From MovLeituras M Where M.Identificador=CL.Identificador"
                " And M.ProdutoRecolha='Sim'), 0) As Maximo,"
                " IsNull((Select Top 1 M.Quantidade From MovLeituras M Where M.Identificador=CL.Identificador"
                " And M.ProdutoRecolha='Sim' Order By M.Data Desc, M.NumRegisto Desc), 0) As UltLeitura,"
                " (Select Count(*) From MovLeituras M Where M.Identificador=CL.Identificador"
                " And M.ProdutoRecolha='Sim') As ContagemRecs"
                " From Clientes_Leituras CL With (NoLock)"
                " Where CL.Cliente=? And CL.Identificador=? And CL.ProdutoRecolha='Sim'",
                {Variant(Cliente), Variant(Identificador)});
            if (rs.eof()) return frame::setError(t, kNoPointCheckCode, kNoPointCheckText);
            const Currency minimo = rs.value("Minimo").toCurrency();
            const Currency maximo = rs.value("Maximo").toCurrency();
            const Currency ultima = rs.value("UltLeitura").toCurrency();
            const std::int32_t count = rs.value("ContagemRecs").toInt32();
            rs.close();
            const Currency difference = Leitura - ultima;
            std::string code;
            std::string headline;
            if (count > 1) {
                if (difference < minimo) {
                    if (minimo > Currency()) {
                        code = "300";
                        headline = "O consumo é inferior ao mínimo registado";
                    }
                } else if (difference > maximo) {
                    if (maximo > Currency()) {
                        code = "301";
                        headline = "O consumo é superior ao máximo registado";
                    }
                } else if (Leitura < ultima) {
                    code = "302";
                    headline = "A leitura fornecida é inferior à última registada";
                }
            }
            if (code.empty()) return;
            EDiv& ediv = gEDiv();
            const auto decimals = static_cast<std::int16_t>(frame::callState().gCasaDecQuant);
            auto number = [&](Currency v) { return ediv.FDNum(v, decimals); };
            t.Code = code;
            t.Description = headline + "\r\nÚltima leitura: " + number(ultima) + "\r\nLeitura atual: " +
                            number(Leitura) + "\r\nDiferença: " + number(difference) +
                            "\r\nMínimo registado: " + number(minimo) + "\r\nMáximo registado: " + number(maximo);
        },
        tripleOnly(t));
    return result;
}

std::shared_ptr<cTable> LeiturasOP::InsertLeitura(std::string Server, std::string Login, std::string Password,
                                                  std::string Database, std::string Cliente,
                                                  std::string Identificador, Currency Leitura) {
    auto result = std::make_shared<cTable>();
    cTable& t = *result;
    frame::run(
        sql(), {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            if (Cliente.empty()) return frame::setError(t, kNoClientCode, kNoClientText);
            if (Identificador.empty()) return frame::setError(t, kNoMeterCode, kNoMeterText);
            if (Leitura <= Currency()) return frame::setError(t, kNotPositiveCode, kNotPositiveText);
            db::Connection& conn = call.open();
            setOk(t);
            const std::string today = gEDiv().pData(Variant(frame::DataHoraServidor(conn)));
            // The reading point is locked and counted, and the same-day pending
            // reading replaced, in one transaction: two inserts for one meter
            // at the same time leave one pending reading of the day, and a
            // failed insert keeps the earlier one. A count that cannot be read
            // is a failure of the call: nothing is written for a reading point
            // that may not exist. A refusal ends the call, which rolls back.
            conn.beginTrans();
            const std::int64_t points = conn.execute(
                "Update Clientes_Leituras Set Cliente=Cliente"
                " Where Cliente=? And Identificador=? And ProdutoRecolha='Sim'",
                {Variant(Cliente), Variant(Identificador)});
            if (points == 0)
                return frame::setError(t, kNoPointInsertCode,
                                       "Não foi encontrado registo para leituras referentes ao cliente " + Cliente +
                                           " com o identificador " + Identificador);
            conn.execute("Delete From MovLeiturasREC Where Cliente=? And Identificador=? And Data=? And Integrado=0",
                         {Variant(Cliente), Variant(Identificador), Variant(today)});
            conn.execute("Insert Into MovLeiturasREC (Data, Cliente, Identificador, Quantidade, Origem, Integrado,"
                         " Utilizador) Values (?, ?, ?, ?, ?, 0, ?)",
                         {Variant(today), Variant(Cliente), Variant(Identificador), Variant(Leitura),
                          Variant(kOurOrigin), Variant(frame::callState().gUtilizador)});
            conn.commitTrans();
        },
        tripleOnly(t));
    return result;
}

std::shared_ptr<cTable> LeiturasOP::DeleteLeitura(std::string Server, std::string Login, std::string Password,
                                                  std::string Database, std::string Cliente, std::string RecID) {
    auto result = std::make_shared<cTable>();
    cTable& t = *result;
    frame::run(
        sql(), {Server, Login, Password, Database},
        [&](frame::PublicCall& call) {
            if (Cliente.empty()) return frame::setError(t, kNoClientCode, kNoClientText);
            if (RecID.empty()) return frame::setError(t, kNoMeterCode, kNoRecIdText);
            db::Connection& conn = call.open();
            setOk(t);
            // A letter and at least one digit right after it ("P5" names row
            // 5); what follows the leading digits is ignored.
            if (RecID.size() < 2 || !std::isdigit(static_cast<unsigned char>(RecID[1])))
                return frame::setError(t, kNotFoundCode, kNotFoundText);
            std::int64_t number = 0;
            for (std::size_t i = 1; i < RecID.size() && std::isdigit(static_cast<unsigned char>(RecID[i])); ++i) {
                number = number * 10 + (RecID[i] - '0');
                if (number > std::numeric_limits<std::int32_t>::max()) raise(err::Overflow);
            }
            const char kind = RecID[0];
            if (kind != 'P' && kind != 'O') return frame::setError(t, kNotFoundCode, kNotFoundText);
            const Variant key(static_cast<std::int32_t>(number));
            const char* table = kind == 'P' ? "MovLeiturasREC" : "MovLeituras";
            // The row is locked before it is read: of two deletions of one
            // reading at the same time, the second finds it gone.
            conn.beginTrans();
            conn.execute(std::string("Update ") + table + " Set Origem=Origem Where NumRegisto=?", {key});
            if (kind == 'P') {
                db::Recordset rs =
                    conn.openRecordset("Select Cliente, Origem From MovLeiturasREC Where NumRegisto=?", {key});
                if (rs.eof()) return frame::setError(t, kNotFoundCode, kNotFoundText);
                Variant origin = rs.value("Origem");
                if (origin.isNull() || origin.toInt16() != kOurOrigin)
                    return frame::setError(t, kRefusedCode, kNotOursText);
                Variant client = rs.value("Cliente");
                if (client.isNull() || client.toString() != Cliente)
                    return frame::setError(t, kRefusedCode, kOtherClientText);
                rs.close();
                conn.execute("Delete From MovLeiturasREC Where NumRegisto=? And Integrado=0 And Origem=3", {key});
            } else {
                db::Recordset rs = conn.openRecordset(
                    "Select M.Origem, M.Facturado, M.Cliente, IsNull((Select Max(U.NumRegisto) From MovLeituras U"
                    " Where U.Cliente=M.Cliente And U.Identificador=M.Identificador), 0) As NumRegUltLeitura"
                    " From MovLeituras M Where M.NumRegisto=?",
                    {key});
                if (rs.eof()) return frame::setError(t, kNotFoundCode, kNotFoundText);
                Variant client = rs.value("Cliente");
                if (client.isNull() || client.toString() != Cliente)
                    return frame::setError(t, kRefusedCode, kOtherClientText);
                Variant origin = rs.value("Origem");
                if (origin.isNull() || origin.toInt16() != kOurOrigin)
                    return frame::setError(t, kRefusedCode, kNotOursText);
                Variant invoiced = rs.value("Facturado");
                std::string flag = invoiced.isNull() ? std::string() : invoiced.toString();
                if (flag != "N" && flag != "n") return frame::setError(t, kRefusedCode, kInvoicedText);
                if (rs.value("NumRegUltLeitura").toInt32() != static_cast<std::int32_t>(number))
                    return frame::setError(t, kRefusedCode, kNotLatestText);
                rs.close();
                conn.execute("Delete From MovLeituras Where NumRegisto=? And Facturado='N' And Origem=3", {key});
            }
            db::Recordset again =
                conn.openRecordset(std::string("Select NumRegisto From ") + table + " Where NumRegisto=?", {key});
            const bool stillThere = !again.eof();
            again.close();
            conn.commitTrans();
            if (stillThere) frame::setError(t, kRefusedCode, kStillThereText);
        },
        tripleOnly(t));
    return result;
}

const ClassInfo& LeiturasOP::info() {
    static const ClassInfo ci = [] {
        ClassBuilder<LeiturasOP> b("LeiturasOP");
        b.method("ListIdentificadores", &LeiturasOP::ListIdentificadores,
                 {byVal("Server"), byVal("Login"), byVal("Password"), byVal("Database"), byVal("Cliente"),
                  byVal("Identificador"), byVal("DescMoradaLeitura")});
        b.method("ListLeituras", &LeiturasOP::ListLeituras,
                 {byVal("Server"), byVal("Login"), byVal("Password"), byVal("Database"), byVal("Cliente"),
                  byVal("Identificador"), byVal("DataIni"), byVal("DataFim"), byVal("OrderAscending")});
        b.method("CheckLeitura", &LeiturasOP::CheckLeitura,
                 {byVal("Server"), byVal("Login"), byVal("Password"), byVal("Database"), byVal("Cliente"),
                  byVal("Identificador"), byVal("Leitura")});
        b.method("InsertLeitura", &LeiturasOP::InsertLeitura,
                 {byVal("Server"), byVal("Login"), byVal("Password"), byVal("Database"), byVal("Cliente"),
                  byVal("Identificador"), byVal("Leitura")});
        b.method("DeleteLeitura", &LeiturasOP::DeleteLeitura,
                 {byVal("Server"), byVal("Login"), byVal("Password"), byVal("Database"), byVal("Cliente"),
                  byVal("RecID")});
        return b.build();
    }();
    return ci;
}

} // namespace wcv
