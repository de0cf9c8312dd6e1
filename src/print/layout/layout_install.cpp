#include "fiscal/layout_check.hpp"
#include "print/layout/layout_values.hpp"
#include "print/layout/print_doc.hpp"

namespace wcv::print::layout {

int GuardaControloLayouts(db::Connection& conn) {
    std::vector<std::string> codigos;
    {
        db::Recordset rs = conn.openRecordset(
            "Select Codigo From PDocumentos With (NoLock) Where LTrim(RTrim(IsNull(Imagem, ''))) = '' Order By Codigo");
        for (; !rs.eof(); rs.moveNext()) codigos.push_back(texto(rs.value("Codigo")));
    }
    int n = 0;
    for (const std::string& c : codigos)
        if (!isBlank(c) && fiscal::ValidaLayoutImpressao(conn, c, false)) ++n;
    return n;
}

} // namespace wcv::print::layout
