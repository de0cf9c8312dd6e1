// The other-tax texts of a document's lines, written once per document into
// the print work table ImpDocImpostosMovProduto for the layouts to read.
#include "print/layout/layout_values.hpp"
#include "print/layout/print_doc.hpp"

namespace wcv::print::layout {

namespace {

template <class F>
void passo(F&& f) {
    try {
        f();
    } catch (...) {
    }
}

struct Linha {
    std::string Identifica, Codigo, Descricao, TabIva, Motivo;
    Currency Imposto, ValorIVA, UltValor;
};

} // namespace

// Two prints of one document at the same moment must not both find the table
// empty and both fill it: the check and the inserts run in one write
// transaction on the save connection that takes the table's write lock first.
void PrintDoc_2004::PreparaImpDocImpostos(const std::string& Config, const std::string& Tipo,
                                          const std::string& Numero, const std::string& Ano) {
    db::Connection& save = *connSave;
    const bool propria = !save.inTransaction();
    try {
        if (propria) save.beginTrans();
        save.execute("Update ImpDocImpostosMovProduto Set Tipo = Tipo Where NumRegisto < 0");
        std::int64_t contagem = 0;
        passo([&] {
            db::Recordset rs = save.openRecordset(
                "Select Count(NumRegisto) As Contagem From ImpDocImpostosMovProduto With (UpdLock, HoldLock) Where "
                "Tipo = ? And Numero = ? And Ano = ?",
                {Tipo, Numero, Ano});
            if (!rs.eof()) contagem = i32(rs.value("Contagem"));
        });
        if (contagem > 0) {
            if (propria) save.commitTrans();
            return;
        }

        std::string SepDec, SepMil;
        if (!isBlank(Config)) {
            passo([&] {
                db::Recordset rs = connRead->openRecordset(
                    "Select Top 1 SepDec, SepMil From PCampos With (NoLock) Where CodigoDoc = ? And Tipo = 1 And "
                    "Align = 1 And Enabled = 1 And LTrim(RTrim(IsNull(SepMil, ''))) <> '' And "
                    "LTrim(RTrim(IsNull(SepDec, ''))) <> ''",
                    {Config});
                if (!rs.eof()) {
                    SepDec = texto(rs.value("SepDec"));
                    SepMil = texto(rs.value("SepMil"));
                }
            });
        }
        const RegionalSettings& reg = regional();
        if (isBlank(SepDec)) SepDec = reg.gSepDecimal;
        if (isBlank(SepMil)) SepMil = reg.gSepMilhares;

        const bool cliente = Tipo.size() <= 3;
        std::vector<Linha> linhas;
        std::string cliFor, terceiro;
        {
            db::Recordset rs =
                cliente ? connRead->openRecordset(
                              "Select I.Identifica, I.CodigoImposto, I.Imposto, I.ValorIVA, I.MotivoIseIva, I.TabIva, "
                              "I.UltValorComIVA, C.Descricao, M.CliFor, M.Terceiro From ImpostosMovProduto I With "
                              "(NoLock) Inner Join MovProduto M With (NoLock) On M.Tipo = I.Tipo And M.Numero = "
                              "I.Numero And M.Ano = I.Ano And M.Identifica = I.Identifica Left Join ImpostosConfig C "
                              "With (NoLock) On C.Codigo = I.CodigoImposto Where I.Tipo = ? And I.Numero = ? And "
                              "I.Ano = ? Order By I.NumRegisto",
                              {Tipo, Numero, Ano})
                        : connRead->openRecordset(
                              "Select I.Identifica, I.CodigoImposto, I.Imposto, I.ValorIVA, I.MotivoIseIva, I.TabIva, "
                              "C.Descricao, P.Entidade As Terceiro From MovProcessosImpostos I With (NoLock) Inner "
                              "Join MovProcessos P With (NoLock) On P.Tipo = I.Tipo And P.Numero = I.Numero And "
                              "P.Ano = I.Ano Inner Join MovProcessosLinhas L With (NoLock) On L.Tipo = I.Tipo And "
                              "L.Numero = I.Numero And L.Ano = I.Ano And L.Identifica = I.Identifica Left Join "
                              "ImpostosConfig C With (NoLock) On C.Codigo = I.CodigoImposto Where I.Tipo = ? And "
                              "I.Numero = ? And I.Ano = ? Order By I.NumRegisto",
                              {Tipo, Numero, Ano});
            for (; !rs.eof(); rs.moveNext()) {
                Linha l;
                l.Identifica = texto(rs.value("Identifica"));
                l.Codigo = texto(rs.value("CodigoImposto"));
                l.Descricao = texto(rs.value("Descricao"));
                l.TabIva = texto(rs.value("TabIva"));
                l.Motivo = texto(rs.value("MotivoIseIva"));
                l.Imposto = moeda(numeroDe(rs.value("Imposto")));
                l.ValorIVA = moeda(numeroDe(rs.value("ValorIVA")));
                if (cliente) l.UltValor = moeda(numeroDe(rs.value("UltValorComIVA")));
                if (linhas.empty()) {
                    if (cliente) cliFor = texto(rs.value("CliFor"));
                    terceiro = texto(rs.value("Terceiro"));
                }
                linhas.push_back(std::move(l));
            }
        }
        if (linhas.empty()) {
            if (propria) save.commitTrans();
            return;
        }
        std::int16_t decimais = 0;
        passo([&] {
            std::string tabela = !cliente || cliFor == "C" ? "Clientes" : cliFor == "F" ? "Fornece" : "";
            if (tabela.empty()) return;
            db::Recordset rs = connRead->openRecordset(
                "Select DecIvaLin From " + tabela + " With (NoLock) Where Codigo = ?", {terceiro});
            if (!rs.eof()) decimais = i16(rs.value("DecIvaLin"));
        });
        if (decimais < 0) decimais = 0;
        if (decimais > 4) decimais = 4;
        auto N = [&](Currency v) {
            std::string mil = SepMil, dec = SepDec, neg;
            return trim(objEDiv.FDNum(v, decimais, mil, dec, neg));
        };
        const std::string CRLF = "\r\n";
        for (std::size_t i = 0; i < linhas.size();) {
            const std::string id = linhas[i].Identifica;
            std::string cod, desc, imp, iva, impIva, ult, str, strTal;
            for (bool primeiro = true; i < linhas.size() && linhas[i].Identifica == id; ++i, primeiro = false) {
                const Linha& l = linhas[i];
                if (!primeiro) {
                    for (std::string* t : {&cod, &desc, &imp, &iva, &impIva, &ult, &str, &strTal}) *t += CRLF;
                }
                Currency soma;
                passo([&] { soma = l.Imposto + l.ValorIVA; });
                cod += l.Codigo;
                desc += l.Descricao;
                imp += N(l.Imposto);
                iva += N(l.ValorIVA);
                impIva += N(soma);
                if (cliente) ult += N(l.UltValor);
                str += "(" + l.Descricao + " " + N(soma) + ")";
                strTal += "(" + l.Codigo + " " + N(soma) + ")";
                if (isBlank(l.TabIva) && !isBlank(l.Motivo)) {
                    std::string mencao;
                    passo([&] {
                        db::Recordset rs = connRead->openRecordset(
                            "Select Mencao From TabMotivosIseIva With (NoLock) Where Codigo = ?", {l.Motivo});
                        if (!rs.eof()) mencao = texto(rs.value("Mencao"));
                    });
                    str += CRLF + " IVA:[" + mencao + "]";
                    strTal += CRLF + " IVA:[" + mencao + "]";
                }
                if (cliente) {
                    Currency d;
                    passo([&] { d = l.UltValor - soma; });
                    if (d.raw() > 0) {
                        str += CRLF + " Redução ISP+IVA:[" + N(d) + "]";
                        strTal += CRLF + " Redução ISP+IVA:[" + N(d) + "]";
                    }
                }
            }
            passo([&] {
                if (cliente)
                    save.execute("Insert Into ImpDocImpostosMovProduto (Tipo, Numero, Ano, Identifica, CodigoImposto, "
                                 "DescricaoImposto, ValorImposto, ValorIva, ValorImpostoIva, StringImprime, "
                                 "StringImprimeTal, UltValorComIVA) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 {Tipo, Numero, Ano, id, cod, desc, imp, iva, impIva, str, strTal, ult});
                else
                    save.execute("Insert Into ImpDocImpostosMovProduto (Tipo, Numero, Ano, Identifica, CodigoImposto, "
                                 "DescricaoImposto, ValorImposto, ValorIva, ValorImpostoIva, StringImprime, "
                                 "StringImprimeTal) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                 {Tipo, Numero, Ano, id, cod, desc, imp, iva, impIva, str, strTal});
            });
        }
        if (propria) save.commitTrans();
    } catch (...) {
        if (propria && save.inTransaction()) {
            try {
                save.rollbackTrans();
            } catch (...) {
            }
        }
    }
}

} // namespace wcv::print::layout
