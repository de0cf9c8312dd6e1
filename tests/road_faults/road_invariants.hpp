// What must hold of the document road on a company database whatever was
// interrupted, and whenever: the checker reads the whole database and lists
// every breach it finds (an empty list: the database is whole).
//
//  - numbering: per type and year the numbers are 1..n, no gap, no twice,
//    and the type's last number is n;
//  - signatures: every signed header verifies in its chain, with the values
//    the print check hands to the verification (date and total printed for
//    receipts), the last one of each chain still passes the sequence check,
//    and dates never go back as numbers go up;
//  - control seals: every header's seal verifies;
//  - whole documents: no header without lines (types that carry lines), no
//    numbered line without its header, a header's merchandise that of its
//    lines and its total the sum of its parts, no draft half closed, every receipt
//    with exactly one allocation of its own amount to a header that exists,
//    every open amount equal to the total less what was allocated to it,
//    a cash movement of every document of a cash-moving type, one posting
//    control record of every header.
//
// The signature and seal checks read the signing key and the general cipher
// key from the installation settings, as the posting does.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fiscal/db_read.hpp"
#include "fiscal/seal.hpp"
#include "fiscal/signature.hpp"
#include "platform/db/db.hpp"
#include "util/ciphers.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::testing::road {

// How many documents of each kind the database held when checked.
struct RoadCounts {
    std::map<std::string, int> headers; // per type
    int drafts = 0;                     // draft identifiers with open lines
    int allocations = 0;
    int total() const {
        int n = 0;
        for (const auto& [t, c] : headers) n += c;
        return n;
    }
    std::string text() const {
        std::ostringstream o;
        for (const auto& [t, c] : headers) o << t << "=" << c << " ";
        o << "drafts=" << drafts << " allocations=" << allocations;
        return o.str();
    }
};

// The signatures already verified across checks of one database: each
// document's key with its stored signature and the one before it in its
// chain. Verifying a signature is the costly part of a check (the key is
// made anew for each); one that has not changed, in a chain that has not
// changed before it, need not be verified again.
struct SignatureMemo {
    std::map<std::string, std::string> verified;
};

class RoadInvariants {
public:
    explicit RoadInvariants(db::Connection& conn, SignatureMemo* memo = nullptr) : conn_(conn), memo_(memo) {}

    // Every breach found, one text each.
    std::vector<std::string> check() {
        breaches_.clear();
        counts_ = RoadCounts{};
        readTypes();
        numbering();
        signatures();
        seals();
        lines();
        amounts();
        controlRecords();
        drafts();
        receipts();
        openAmounts();
        cash();
        return breaches_;
    }

    const RoadCounts& counts() const { return counts_; }

    static std::string join(const std::vector<std::string>& breaches, std::size_t max = 30) {
        std::string s;
        for (std::size_t i = 0; i < breaches.size() && i < max; ++i) s += "  " + breaches[i] + "\n";
        if (breaches.size() > max) s += "  ... and " + std::to_string(breaches.size() - max) + " more\n";
        return s;
    }

private:
    struct Tipo {
        int controloHash = 0;
        int recibo = 0;
        std::string afectaCli, afectaCaixa, ultNumero;
    };
    struct Cabecalho {
        std::string tipo, numero, ano, data, dataPrint, estado, afecta;
        Currency total, totalPrint, saldo;
    };
    using Chave = std::tuple<std::string, std::string, std::string>; // tipo, numero, ano

    static std::string text(const Variant& v) { return fiscal::detail::textOf(v); }
    static std::string isoDate(const Variant& v) {
        if (v.isNull() || v.isEmpty()) return {};
        if (auto d = v.get<Date>()) return d->isoDate();
        return text(v);
    }
    static Currency money(const Variant& v) { return v.isNull() || v.isEmpty() ? Currency() : v.toCurrency(); }
    static std::string key(const std::string& t, const std::string& n, const std::string& a) {
        return t + " " + a + "/" + n;
    }
    void breach(std::string s) { breaches_.push_back(std::move(s)); }

    // Runs one part of the check; a part that cannot run is a breach itself.
    template <class F> void guarded(const char* part, F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            breach(std::string(part) + ": the check could not run: " + e.what());
        }
    }

    void readTypes() {
        tipos_.clear();
        cabecalhos_.clear();
        guarded("types", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select Codigo, ControloHash, Recibo, AfectaCli, AfectaCaixa, UltNumero From TabTipoMov");
            for (; !rs.eof(); rs.moveNext()) {
                Tipo t;
                t.controloHash = static_cast<int>(fiscal::detail::numberOf(rs.value("ControloHash")));
                t.recibo = static_cast<int>(fiscal::detail::numberOf(rs.value("Recibo")));
                t.afectaCli = text(rs.value("AfectaCli"));
                t.afectaCaixa = text(rs.value("AfectaCaixa"));
                t.ultNumero = text(rs.value("UltNumero"));
                tipos_[text(rs.value("Codigo"))] = t;
            }
        });
        guarded("headers", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select Tipo, Numero, Ano, Data, DataPrint, Estado, Afecta, TotalDoc, TotalDocPrint, SaldoDoc From "
                "MovCliente Order By Tipo, Ano, Numero");
            for (; !rs.eof(); rs.moveNext()) {
                Cabecalho c;
                c.tipo = text(rs.value("Tipo"));
                c.numero = text(rs.value("Numero"));
                c.ano = text(rs.value("Ano"));
                c.data = isoDate(rs.value("Data"));
                c.dataPrint = isoDate(rs.value("DataPrint"));
                c.estado = text(rs.value("Estado"));
                c.afecta = text(rs.value("Afecta"));
                c.total = money(rs.value("TotalDoc"));
                c.totalPrint = money(rs.value("TotalDocPrint"));
                c.saldo = money(rs.value("SaldoDoc"));
                counts_.headers[c.tipo]++;
                cabecalhos_.push_back(std::move(c));
            }
        });
    }

    // Numbers 1..n per type and year, and the type's last number.
    void numbering() {
        std::map<std::pair<std::string, std::string>, std::vector<std::string>> porSerie;
        for (const auto& c : cabecalhos_) porSerie[{c.tipo, c.ano}].push_back(c.numero);
        std::map<std::string, std::pair<std::string, long>> ultimo; // tipo -> (ano, n) of the latest year
        for (auto& [serie, numeros] : porSerie) {
            const auto& [tipo, ano] = serie;
            std::sort(numeros.begin(), numeros.end());
            for (std::size_t i = 0; i < numeros.size(); ++i) {
                const std::string esperado = zeros(static_cast<long>(i + 1));
                if (numeros[i] != esperado) {
                    breach("numbering " + tipo + " " + ano + ": position " + std::to_string(i + 1) + " holds " +
                           numeros[i] + (i > 0 && numeros[i] == numeros[i - 1] ? " twice" : " (a gap)"));
                    break;
                }
            }
            auto& u = ultimo[tipo];
            if (ano >= u.first) u = {ano, static_cast<long>(numeros.size())};
        }
        for (const auto& [tipo, u] : ultimo) {
            auto it = tipos_.find(tipo);
            if (it == tipos_.end()) {
                breach("numbering " + tipo + ": headers of a type that does not exist");
                continue;
            }
            if (it->second.ultNumero != zeros(u.second))
                breach("numbering " + tipo + ": the type's last number is " + it->second.ultNumero + ", the " +
                       u.first + " series ends at " + zeros(u.second));
        }
    }

    static std::string zeros(long n) {
        std::string s = std::to_string(n);
        return std::string(s.size() < 8 ? 8 - s.size() : 0, '0') + s;
    }

    // Every signed header verifies as the print check verifies it.
    void signatures() {
        guarded("signatures", [&] {
            struct Assinado {
                std::string tipo, numero, ano, data, dataSys, hash;
                int hashControl = 0;
                Currency total;
                Variant irs, versao;
            };
            std::vector<Assinado> lista;
            {
                db::Recordset rs = conn_.openRecordset(
                    "Select Tipo, Numero, Ano, Data, DataSys, TotalDoc, Hash, HashControl, ValorIRS, VersaoApp, "
                    "DataPrint, TotalDocPrint From MovCliente Order By Tipo, Ano, Numero");
                for (; !rs.eof(); rs.moveNext()) {
                    Assinado a;
                    a.tipo = text(rs.value("Tipo"));
                    a.numero = text(rs.value("Numero"));
                    a.ano = text(rs.value("Ano"));
                    auto t = tipos_.find(a.tipo);
                    if (t == tipos_.end() || t->second.controloHash != 1) continue;
                    const std::string k = key(a.tipo, a.numero, a.ano);
                    for (const char* c : {"Hash", "HashControl", "DataSys"})
                        if (rs.value(c).isNull()) breach("signature " + k + ": " + c + " is Null");
                    a.hash = text(rs.value("Hash"));
                    a.hashControl = static_cast<int>(fiscal::detail::numberOf(rs.value("HashControl")));
                    a.dataSys = text(rs.value("DataSys"));
                    a.irs = rs.value("ValorIRS");
                    a.versao = rs.value("VersaoApp");
                    if (t->second.recibo == 1) {
                        a.data = isoDate(rs.value("DataPrint"));
                        a.total = money(rs.value("TotalDocPrint"));
                    } else {
                        a.data = isoDate(rs.value("Data"));
                        a.total = money(rs.value("TotalDoc"));
                    }
                    if (a.hash.empty() || a.hashControl != 1) breach("signature " + k + ": not signed");
                    lista.push_back(std::move(a));
                }
            }
            std::map<std::pair<std::string, std::string>, const Assinado*> ultimo;
            const Assinado* anterior = nullptr;
            for (const auto& a : lista) {
                const std::string k = key(a.tipo, a.numero, a.ano);
                const bool emCadeia = anterior && anterior->tipo == a.tipo && anterior->ano == a.ano;
                const std::string marca = a.hash + "|" + (emCadeia ? anterior->hash : std::string()) + "|" +
                                          a.data + "|" + a.total.toString() + "|" + a.dataSys;
                if (!memo_ || memo_->verified[k] != marca) {
                    std::string dataSys = a.dataSys;
                    if (fiscal::ValidaAssinatura(conn_, a.hash, a.hashControl, a.tipo, a.numero, a.data, dataSys,
                                                 a.total, "C", a.irs, a.versao)) {
                        if (memo_) memo_->verified[k] = marca;
                    } else {
                        breach("signature " + k + ": does not verify in its chain");
                    }
                }
                if (emCadeia && a.data < anterior->data)
                    breach("signature " + k + ": dated " + a.data + ", before number " + anterior->numero + " of " +
                           anterior->data);
                ultimo[{a.tipo, a.ano}] = &a;
                anterior = &a;
            }
            for (const auto& [serie, a] : ultimo)
                if (!fiscal::ValidaSequencia(conn_, a->tipo, a->numero, a->data))
                    breach("signature " + key(a->tipo, a->numero, a->ano) +
                           ": the last of its chain fails the sequence check");
        });
    }

    void seals() {
        for (const auto& c : cabecalhos_) {
            std::string t = c.tipo, n = c.numero, a = c.ano;
            bool ok = false;
            std::string why;
            try {
                ok = fiscal::ValidaSeloControlo(conn_, t, n, a, 0);
            } catch (const std::exception& e) {
                why = std::string(": ") + e.what();
            }
            if (!ok) breach("seal " + key(c.tipo, c.numero, c.ano) + ": does not verify" + why);
        }
    }

    // Numbered lines and headers come together.
    void lines() {
        guarded("lines", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select L.Tipo, L.Numero, L.Ano, Count(*) As Linhas From MovProduto As L Where IsNull(L.Numero, '') "
                "<> '' And Not Exists (Select 1 From MovCliente As C Where C.Tipo = L.Tipo And C.Numero = L.Numero "
                "And C.Ano = L.Ano) Group By L.Tipo, L.Numero, L.Ano");
            for (; !rs.eof(); rs.moveNext())
                breach("lines " + key(text(rs.value("Tipo")), text(rs.value("Numero")), text(rs.value("Ano"))) + ": " +
                       text(rs.value("Linhas")) + " numbered line(s) without a header");
        });
        guarded("lines", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select C.Tipo, C.Numero, C.Ano From MovCliente As C Inner Join TabTipoMov As T On T.Codigo = C.Tipo "
                "Where IsNull(T.Recibo, 0) <> 1 And Not Exists (Select 1 From MovProduto As L Where L.Tipo = C.Tipo "
                "And L.Numero = C.Numero And L.Ano = C.Ano)");
            for (; !rs.eof(); rs.moveNext())
                breach("lines " + key(text(rs.value("Tipo")), text(rs.value("Numero")), text(rs.value("Ano"))) +
                       ": a header without its lines");
        });
    }

    // A header's amounts are those of its lines, and its total adds up.
    void amounts() {
        guarded("amounts", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select C.Tipo, C.Numero, C.Ano, C.Valor, C.Desconto, C.Iva, C.ValorIRS, C.DescontoFinanceiro, "
                "C.TotalDoc, (Select Sum(L.ValorIliq) From MovProduto As L Where L.Tipo = C.Tipo And L.Numero = "
                "C.Numero And L.Ano = C.Ano) As ValorLinhas From MovCliente As C Inner Join TabTipoMov As T On "
                "T.Codigo = C.Tipo Where IsNull(T.Recibo, 0) <> 1");
            for (; !rs.eof(); rs.moveNext()) {
                const std::string k =
                    key(text(rs.value("Tipo")), text(rs.value("Numero")), text(rs.value("Ano")));
                const Currency valor = money(rs.value("Valor")), linhas = money(rs.value("ValorLinhas"));
                if (valor != linhas)
                    breach("amounts " + k + ": merchandise " + valor.toString() + ", its lines " + linhas.toString());
                const Currency soma = valor - money(rs.value("Desconto")) + money(rs.value("Iva")) -
                                      money(rs.value("ValorIRS")) - money(rs.value("DescontoFinanceiro"));
                if (soma != money(rs.value("TotalDoc")))
                    breach("amounts " + k + ": total " + money(rs.value("TotalDoc")).toString() + ", its parts " +
                           soma.toString());
            }
        });
    }

    // Each header has its posting control record, and each control record
    // its header: "NumRegisto;Tipo;Numero;..." enciphered with the general
    // cipher.
    void controlRecords() {
        guarded("control records", [&] {
            std::multiset<std::string> registos;
            {
                db::Recordset rs = conn_.openRecordset("Select Conf From ConfigCC");
                for (; !rs.eof(); rs.moveNext()) {
                    auto plain = util::decryptNovo(text(rs.value("Conf")));
                    if (!plain) {
                        breach("control record: cannot be read");
                        continue;
                    }
                    // The record's number, type and number.
                    std::size_t end = plain->find(';');
                    for (int i = 0; i < 2 && end != std::string::npos; ++i) end = plain->find(';', end + 1);
                    registos.insert(plain->substr(0, end));
                }
            }
            db::Recordset rs = conn_.openRecordset("Select NumRegisto, Tipo, Numero, Ano From MovCliente");
            for (; !rs.eof(); rs.moveNext()) {
                const std::string k = key(text(rs.value("Tipo")), text(rs.value("Numero")), text(rs.value("Ano")));
                const std::string r = std::to_string(rs.value("NumRegisto").toInt32()) + ";" +
                                      text(rs.value("Tipo")) + ";" + text(rs.value("Numero"));
                const auto n = registos.count(r);
                if (n != 1) breach("control record " + k + ": " + std::to_string(n) + " record(s)");
                registos.erase(r);
            }
            for (const auto& r : registos) breach("control record " + r + ": no header");
        });
    }

    // A draft is wholly open or wholly closed into one document.
    void drafts() {
        guarded("drafts", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select DocID, Count(*) As Linhas, Sum(Case When IsNull(Numero, '') = '' Then 1 Else 0 End) As "
                "Abertas, Sum(Case When Fechado = 'S' Then 1 Else 0 End) As Fechadas, Count(Distinct Numero) As "
                "Numeros From MovProduto Where DocID Is Not Null Group By DocID");
            for (; !rs.eof(); rs.moveNext()) {
                const std::string id = text(rs.value("DocID"));
                const auto linhas = rs.value("Linhas").toInt32();
                const auto abertas = rs.value("Abertas").toInt32();
                const auto fechadas = rs.value("Fechadas").toInt32();
                const auto numeros = rs.value("Numeros").toInt32();
                if (abertas == linhas) {
                    counts_.drafts++;
                    if (fechadas != 0) breach("draft " + id + ": open lines marked closed");
                } else if (abertas != 0 || fechadas != linhas || numeros != 1) {
                    breach("draft " + id + ": half closed (" + std::to_string(linhas) + " lines, " +
                           std::to_string(abertas) + " open, " + std::to_string(fechadas) + " closed, " +
                           std::to_string(numeros) + " numbers)");
                }
            }
        });
    }

    // Each receipt: one allocation of its own amount, to a header that exists.
    void receipts() {
        std::map<Chave, std::vector<std::pair<Chave, Currency>>> porRecibo;
        guarded("allocations", [&] {
            db::Recordset rs = conn_.openRecordset("Select Tipo0, Num0, Ano0, Tipo1, Num1, Ano1, AValor From Atribui");
            for (; !rs.eof(); rs.moveNext()) {
                counts_.allocations++;
                porRecibo[{text(rs.value("Tipo0")), text(rs.value("Num0")), text(rs.value("Ano0"))}].push_back(
                    {{text(rs.value("Tipo1")), text(rs.value("Num1")), text(rs.value("Ano1"))},
                     money(rs.value("AValor"))});
            }
        });
        std::set<Chave> existe;
        for (const auto& c : cabecalhos_) existe.insert({c.tipo, c.numero, c.ano});
        for (const auto& [recibo, destinos] : porRecibo) {
            const auto& [t0, n0, a0] = recibo;
            if (!existe.count(recibo)) breach("allocation of " + key(t0, n0, a0) + ": the receipt does not exist");
            for (const auto& [destino, valor] : destinos) {
                const auto& [t1, n1, a1] = destino;
                if (!existe.count(destino))
                    breach("allocation of " + key(t0, n0, a0) + ": points at " + key(t1, n1, a1) +
                           ", which does not exist");
            }
        }
        for (const auto& c : cabecalhos_) {
            auto t = tipos_.find(c.tipo);
            if (t == tipos_.end() || t->second.recibo != 1) continue;
            const std::string k = key(c.tipo, c.numero, c.ano);
            auto it = porRecibo.find({c.tipo, c.numero, c.ano});
            if (it == porRecibo.end()) {
                breach("receipt " + k + ": no allocation");
                continue;
            }
            Currency soma;
            for (const auto& d : it->second) soma += d.second;
            if (soma != c.total)
                breach("receipt " + k + ": allocates " + soma.toString() + " of a total of " + c.total.toString());
            if (!c.saldo.isZero()) breach("receipt " + k + ": open amount " + c.saldo.toString());
        }
    }

    // The open amount of a debit document is its total less what was paid.
    void openAmounts() {
        std::map<Chave, Currency> pago;
        guarded("open amounts", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select Tipo1, Num1, Ano1, Sum(AValor) As Pago From Atribui Group By Tipo1, Num1, Ano1");
            for (; !rs.eof(); rs.moveNext())
                pago[{text(rs.value("Tipo1")), text(rs.value("Num1")), text(rs.value("Ano1"))}] = money(rs.value("Pago"));
        });
        for (const auto& c : cabecalhos_) {
            if (c.afecta.empty() || c.afecta[0] != 'D') continue;
            Currency p;
            if (auto it = pago.find({c.tipo, c.numero, c.ano}); it != pago.end()) p = it->second;
            if (c.saldo != c.total - p)
                breach("open amount " + key(c.tipo, c.numero, c.ano) + ": " + c.saldo.toString() + ", total " +
                       c.total.toString() + " less paid " + p.toString());
            if (c.saldo < Currency()) breach("open amount " + key(c.tipo, c.numero, c.ano) + ": negative");
        }
    }

    // A document of a cash-moving type has its cash movement.
    void cash() {
        std::map<Chave, Currency> caixa;
        guarded("cash", [&] {
            db::Recordset rs = conn_.openRecordset(
                "Select Tipo, Numero, Ano, Sum(ValorTotal) As Valor From MovCaixa Group By Tipo, Numero, Ano");
            for (; !rs.eof(); rs.moveNext())
                caixa[{text(rs.value("Tipo")), text(rs.value("Numero")), text(rs.value("Ano"))}] = money(rs.value("Valor"));
        });
        for (const auto& c : cabecalhos_) {
            auto t = tipos_.find(c.tipo);
            if (t == tipos_.end()) continue;
            std::string afecta = t->second.afectaCaixa;
            for (auto& ch : afecta) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            afecta.erase(0, afecta.find_first_not_of(' '));
            if (afecta.empty() || afecta == "NA") continue;
            auto it = caixa.find({c.tipo, c.numero, c.ano});
            if (it == caixa.end()) breach("cash " + key(c.tipo, c.numero, c.ano) + ": no cash movement");
            else if (it->second != c.total)
                breach("cash " + key(c.tipo, c.numero, c.ano) + ": moves " + it->second.toString() + " of a total of " +
                       c.total.toString());
        }
        std::set<Chave> existe;
        for (const auto& c : cabecalhos_) existe.insert({c.tipo, c.numero, c.ano});
        for (const auto& [k, v] : caixa) {
            const auto& [t, n, a] = k;
            if (!existe.count(k)) breach("cash " + key(t, n, a) + ": a cash movement without its document");
        }
    }

    db::Connection& conn_;
    SignatureMemo* memo_;
    std::map<std::string, Tipo> tipos_;
    std::vector<Cabecalho> cabecalhos_;
    RoadCounts counts_;
    std::vector<std::string> breaches_;
};

} // namespace wcv::testing::road
