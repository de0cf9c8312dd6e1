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
    auto v = [&](const char* c) { return rs.hasField(c) ? rs.value(c) : Variant(Null); };
    for (; !rs.eof(); rs.moveNext()) {
        Elemento e;
        e.ID = i32(v("ID"));
        e.PosDoc = i16(v("PosDoc"));
        e.Tipo = i16(v("Tipo"));
        e.Enabled = i16(v("Enabled"));
        e.x = i16(v("x"));
        e.y = i16(v("y"));
        e.x1 = i16(v("x1"));
        e.y1 = i16(v("y1"));
        e.x2 = i16(v("x2"));
        e.y2 = i16(v("y2"));
        e.raio = i16(v("raio"));
        e.width = i16(v("width"));
        e.FName = texto(v("FName"));
        e.FSize = i16(v("FSize"));
        e.fbold = flagNot0(v("fbold"));
        e.fitalic = flagNot0(v("fitalic"));
        e.funderlineNull = v("funderline").isNull();
        e.funderline = flagNot0(v("funderline"));
        e.fcolor = i32(v("fcolor"));
        e.Align = i16(v("Align"));
        e.drawtype = i16(v("drawtype"));
        e.special = i16(v("special"));
        e.FieldID = texto(v("FieldID"));
        e.Command = texto(v("Command"));
        e.Comprimento = single(v("Comprimento"));
        e.Altura = single(v("Altura"));
        e.SepDec = texto(v("SepDec"));
        e.SepMil = texto(v("SepMil"));
        e.Decimais = i32(v("Decimais"));
        e.Extenso = i16(v("Extenso"));
        e.convcamb = texto(v("convcamb"));
        e.obscRaw = i16(v("obsc"));
        e.nlobs = i16(v("nlobs"));
        e.linhainicialmemo = i16(v("linhainicialmemo"));
        e.AcumSaltoPag = i16(v("AcumSaltoPag"));
        e.NaoImpSeValorIgualZero = v("NaoImpSeValorIgualZero");
        e.FormataDataAnoMesDia = v("FormataDataAnoMesDia");
        e.ColorDesenho = texto(v("ColorDesenho"));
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
