// The data queries of a layout: one SELECT built from the layout's data
// fields (PCampos.FieldID, each selected as "ID" followed by its ID) over the
// layout's table and joins (PDocumentos.MainTable, ligacoes). The stored
// expressions, tables, joins and orders are SQL by design of the layouts and
// go into the statement as they stand; the layout code is bound.
#include "print/layout/layout_values.hpp"
#include "print/layout/print_doc.hpp"
#include "util/text_routines.hpp"

namespace wcv::print::layout {

std::vector<Elemento> lerElementos(db::Connection& conn, const std::string& sql, const db::Params& params) {
    std::vector<Elemento> out;
    db::Recordset rs = conn.openRecordset(sql, params);
    // Each column's position is found once for the statement, not by name on
    // every row; a column the statement does not give reads as Null.
    enum Coluna {
        cID, cPosDoc, cTipo, cEnabled, cx, cy, cx1, cy1, cx2, cy2, craio, cwidth, cFName, cFSize, cfbold, cfitalic,
        cfunderline, cfcolor, cAlign, cdrawtype, cspecial, cFieldID, cCommand, cComprimento, cAltura, cSepDec, cSepMil,
        cDecimais, cExtenso, cconvcamb, cobsc, cnlobs, clinhainicialmemo, cAcumSaltoPag, cNaoImpSeValorIgualZero,
        cFormataDataAnoMesDia, cColorDesenho, cTotal
    };
    static constexpr const char* kNomes[cTotal] = {
        "ID", "PosDoc", "Tipo", "Enabled", "x", "y", "x1", "y1", "x2", "y2", "raio", "width", "FName", "FSize",
        "fbold", "fitalic", "funderline", "fcolor", "Align", "drawtype", "special", "FieldID", "Command",
        "Comprimento", "Altura", "SepDec", "SepMil", "Decimais", "Extenso", "convcamb", "obsc", "nlobs",
        "linhainicialmemo", "AcumSaltoPag", "NaoImpSeValorIgualZero", "FormataDataAnoMesDia", "ColorDesenho"};
    int posicao[cTotal];
    for (int c = 0; c < cTotal; ++c) posicao[c] = rs.indexOf(kNomes[c]);
    auto v = [&](Coluna c) { return posicao[c] >= 0 ? rs.value(posicao[c]) : Variant(Null); };
    for (; !rs.eof(); rs.moveNext()) {
        Elemento e;
        e.ID = i32(v(cID));
        e.PosDoc = i16(v(cPosDoc));
        e.Tipo = i16(v(cTipo));
        e.Enabled = i16(v(cEnabled));
        e.x = i16(v(cx));
        e.y = i16(v(cy));
        e.x1 = i16(v(cx1));
        e.y1 = i16(v(cy1));
        e.x2 = i16(v(cx2));
        e.y2 = i16(v(cy2));
        e.raio = i16(v(craio));
        e.width = i16(v(cwidth));
        e.FName = texto(v(cFName));
        e.FSize = i16(v(cFSize));
        e.fbold = flagNot0(v(cfbold));
        e.fitalic = flagNot0(v(cfitalic));
        const Variant underline = v(cfunderline);
        e.funderlineNull = underline.isNull();
        e.funderline = flagNot0(underline);
        e.fcolor = i32(v(cfcolor));
        e.Align = i16(v(cAlign));
        e.drawtype = i16(v(cdrawtype));
        e.special = i16(v(cspecial));
        e.FieldID = texto(v(cFieldID));
        e.Command = texto(v(cCommand));
        e.Comprimento = single(v(cComprimento));
        e.Altura = single(v(cAltura));
        e.SepDec = texto(v(cSepDec));
        e.SepMil = texto(v(cSepMil));
        e.Decimais = i32(v(cDecimais));
        e.Extenso = i16(v(cExtenso));
        e.convcamb = texto(v(cconvcamb));
        e.obscRaw = i16(v(cobsc));
        e.nlobs = i16(v(cnlobs));
        e.linhainicialmemo = i16(v(clinhainicialmemo));
        e.AcumSaltoPag = i16(v(cAcumSaltoPag));
        e.NaoImpSeValorIgualZero = v(cNaoImpSeValorIgualZero);
        e.FormataDataAnoMesDia = v(cFormataDataAnoMesDia);
        e.ColorDesenho = texto(v(cColorDesenho));
        out.push_back(std::move(e));
    }
    return out;
}

namespace {

struct Campo {
    std::string FieldID;
    std::string ID;
    bool fieldNull = true;
    bool agrupa = false;
};

std::vector<Campo> camposDados(db::Connection& conn, const std::string& config, const char* posdoc) {
    std::vector<Campo> out;
    db::Recordset rs = conn.openRecordset(std::string("Select FieldID, ID, agrupa, Enabled From PCampos With "
                                                      "(NoLock) Where CodigoDoc = ? And Tipo = 1 And ") +
                                              posdoc + " And IsNull(Enabled, 0) = 1 Order By PosDoc, y, x, ID",
                                          {config});
    for (; !rs.eof(); rs.moveNext()) {
        if (!flag1(rs.value("Enabled"))) continue;
        Campo c;
        Variant f = rs.value("FieldID");
        c.fieldNull = f.isNull() || texto(f).empty();
        c.FieldID = texto(f);
        c.ID = trim(texto(rs.value("ID")));
        c.agrupa = flag1(rs.value("agrupa"));
        out.push_back(std::move(c));
    }
    return out;
}

struct Layout {
    bool existe = false;
    std::string MainTable, ligacoes, MainTable2, ligacoes2, Ordem2;
    bool agrupado = false, agrupado2 = false;
};

Layout lerLayout(db::Connection& conn, const std::string& config) {
    Layout l;
    try {
        db::Recordset rs = conn.openRecordset("Select * From PDocumentos With (NoLock) Where Codigo = ?", {config});
        if (rs.eof()) return l;
        l.existe = true;
        l.MainTable = texto(rs.value("MainTable"));
        l.ligacoes = texto(rs.value("ligacoes"));
        l.agrupado = flag1(rs.value("agrupado"));
        l.MainTable2 = texto(rs.value("MainTable2"));
        l.ligacoes2 = texto(rs.value("ligacoes2"));
        l.agrupado2 = flag1(rs.value("agrupado2"));
        l.Ordem2 = texto(rs.value("Ordem2"));
    } catch (const std::exception&) {
    }
    return l;
}

void montaSelect(const std::vector<Campo>& campos, bool agrupado, const std::string& chaves, std::string& Select,
                 std::string& GroupBy) {
    if (agrupado) {
        Select = "SELECT DISTINCT " + chaves + ",";
        GroupBy = " group by " + chaves + ",";
    } else {
        Select = "SELECT ";
        GroupBy.clear();
    }
    for (const Campo& c : campos) {
        if (agrupado && !c.agrupa) GroupBy += c.FieldID + " ,";
        if (!c.fieldNull) Select += c.FieldID + " AS ID" + c.ID + " ,";
    }
    if (!Select.empty()) Select.pop_back();
    if (!GroupBy.empty()) GroupBy.pop_back();
}

} // namespace

std::string PrintDoc_2004::ConstroiSQLDocumento() {
    std::vector<Campo> campos;
    try {
        campos = camposDados(*connRead, strConfig, "PosDoc <= 2");
    } catch (const std::exception&) {
        return {};
    }
    if (campos.empty()) return {};
    const Layout l = lerLayout(*connRead, strConfig);
    strWhere = toUpper(strWhere);
    const std::string Joins = l.ligacoes + " ";
    std::string Select, GroupBy;
    montaSelect(campos, l.agrupado, strCamposChave, Select, GroupBy);
    Select += " FROM " + l.MainTable + " With (NoLock) ";
    if (l.agrupado) return Select + Joins + " " + GroupBy + " HAVING " + strWhere + strOrdem;
    return Select + Joins + " WHERE " + strWhere + strOrdem;
}

std::string PrintDoc_2004::ConstroiSQLLinhasB() {
    std::vector<Campo> campos;
    try {
        campos = camposDados(*connRead, strConfig, "PosDoc = 3");
    } catch (const std::exception&) {
        return {};
    }
    if (campos.empty()) return {};
    const Layout l = lerLayout(*connRead, strConfig);
    std::string Condicao = strWhere.empty() ? std::string() : SubstituiTexto(strWhere, l.MainTable, l.MainTable2);
    const std::string Joins = l.ligacoes2 + " ";
    std::string Select, GroupBy;
    montaSelect(campos, l.agrupado2, strCamposChaveB, Select, GroupBy);
    Select += " FROM " + l.MainTable2;
    if (l.agrupado2) return Select + Joins + " " + GroupBy + " HAVING " + Condicao + l.Ordem2;
    if (!trim(Condicao).empty()) Condicao = " WHERE " + Condicao;
    return Select + Joins + Condicao + l.Ordem2;
}

} // namespace wcv::print::layout
