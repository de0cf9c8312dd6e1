// The demo receipt layout REC01: the receipt's header from the work table
// recibos and the settled documents from TransaAtrib.
#include "output/receipt_layout.hpp"

namespace wcv::output {

namespace {

constexpr const char* kLayout = R"SQL(INSERT INTO PDocumentos (Codigo, Descricao, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Recibo, Imagem)
SELECT 'REC01', 'Recibo (demonstração)', 'recibos',
  'Left Join TransaAtrib With (NoLock) On TransaAtrib.tiporec = recibos.tipo And TransaAtrib.numrec = recibos.numero And TransaAtrib.anorec = recibos.ano Cross Join ParamGeral With (NoLock)',
  0, 'Order By TransaAtrib.NumRegisto', 1, 1, 0, 0, 80, 150, 5, 0, 0, 0, 0, 1, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'REC01'))SQL";

constexpr const char* kCampos = R"SQL(INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs)
SELECT * FROM (
  SELECT 'REC01', 0, 1, 10, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 200, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'Recibo', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 200, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Concat(recibos.tipo, '' '', recibos.ano, ''/'', recibos.numero)', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 200, 27, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', recibos.ATCUD)', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 110, 42, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 110, 48, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 0, 'recibos.nometerceiro', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 110, 53, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', recibos.Contribuinte)', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 10, 65, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 25, 65, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Recibos.DataPrint', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 10, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Documento', 40, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 60, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Data', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 130, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Total', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 165, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Em aberto', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 200, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Pago', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(TransaAtrib.tipo, '' '', TransaAtrib.numero)', 45, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 60, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Substring(Cast(TransaAtrib.data As nvarchar(30)), 1, 10)', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 130, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.TotalDoc', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 165, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.SaldoDoc', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 200, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.ValAtrib', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 0, 165, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total recebido', 35, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 1, 200, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Recibos.TotalGeralPrint', 32, '.', ',', 2, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'REC01'))SQL";

} // namespace

bool InstalaLayoutRecibo(db::Connection& conn) {
    db::Recordset rs = conn.openRecordset("Select Codigo From PDocumentos Where Codigo = 'REC01'");
    const bool existia = !rs.eof();
    rs.close();
    if (!existia) {
        conn.execute(kLayout);
        conn.execute(kCampos);
    }
    conn.execute("Update TabTipoMov Set ImpDoc = 'REC01' Where Recibo = 1 And IsNull(ImpDoc, '') = ''");
    return !existia;
}

} // namespace wcv::output
