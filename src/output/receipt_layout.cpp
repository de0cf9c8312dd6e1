// The layouts a new company gets: the receipt layout REC01 (the receipt's
// header from the work table recibos and the settled documents from
// TransaAtrib) and the working-document layout ENC01 (MovProcessos and its
// lines).
#include "output/receipt_layout.hpp"

namespace wcv::output {

namespace {

constexpr const char* kLayout = R"SQL(INSERT INTO PDocumentos (Codigo, Descricao, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Recibo, Imagem)
SELECT 'REC01', 'Recibo (demonstração)', 'recibos',
  'Left Join TransaAtrib With (NoLock) On TransaAtrib.tiporec = recibos.tipo And TransaAtrib.numrec = recibos.numero And TransaAtrib.anorec = recibos.ano Left Join MovCliente With (NoLock) On MovCliente.Tipo = recibos.tipo And MovCliente.Numero = recibos.numero And MovCliente.Ano = recibos.ano Cross Join ParamGeral With (NoLock)',
  0, 'Order By TransaAtrib.NumRegisto', 1, 1, 0, 0, 80, 150, 5, 0, 0, 0, 0, 1, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'REC01'))SQL";

// The receipt's elements: the company, the receipt's number and ATCUD, the
// client's name, address and tax number, the documents settled, the total
// received, and (from the receipt's own header) the QR code and the hash
// extract with the certification phrase.
constexpr const char* kCampos = R"SQL(INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs)
SELECT * FROM (
  SELECT 'REC01', 0, 1, 10, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 10, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', ParamGeral.ContribuinteEmpresa)', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 200, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'Recibo', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 200, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Concat(recibos.tipo, '' '', recibos.ano, ''/'', recibos.numero)', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 200, 27, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', recibos.ATCUD)', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 110, 42, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 110, 48, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 0, 'recibos.nometerceiro', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 110, 53, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'recibos.morada', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 110, 58, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(recibos.codigopostal, '' '', recibos.local)', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 110, 63, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', recibos.Contribuinte)', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 10, 68, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 25, 68, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Recibos.DataPrint', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 10, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Documentos liquidados', 50, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 75, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Data', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 130, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Total', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 165, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Em aberto', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 200, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Pago', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Case When IsNull(TransaAtrib.NumDocAT, '''') <> '''' Then TransaAtrib.NumDocAT Else Concat(TransaAtrib.tipo, '' '', TransaAtrib.numero) End', 62, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 75, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Substring(Cast(TransaAtrib.data As nvarchar(30)), 1, 10)', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 130, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.TotalDoc', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 165, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.SaldoDoc', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 200, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.ValAtrib', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 1, 10, 244, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(''[@]'', MovCliente.QRCode)', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 0, 165, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total recebido', 35, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 1, 200, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Recibos.TotalGeralPrint', 32, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 1, 10, 284, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovCliente.NotaCertificacao', 190, '', '', 0, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'REC01'))SQL";

// The layout of a working document made from an order: the header from
// MovProcessos with its date and client, one row per line of
// MovProcessosLinhas, the VAT breakdown (the lines grouped by rate, highest
// rate first, in up to four rows), the totals, the QR code, the ATCUD and the
// certification phrase.
constexpr const char* kLayoutDocTrabalho = R"SQL(INSERT INTO PDocumentos (Codigo, Descricao, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Imagem)
SELECT 'ENC01', 'Documento de trabalho (demonstração)', 'MovProcessos',
  'Inner Join MovProcessosLinhas With (NoLock) On MovProcessosLinhas.Tipo = MovProcessos.Tipo And MovProcessosLinhas.Numero = MovProcessos.Numero And MovProcessosLinhas.Ano = MovProcessos.Ano Left Join (Select R.Tipo, R.Numero, R.Ano, R.TaxaIva, Sum(R.ValorIliquido - R.ValorDesconto) As Base, Sum(R.ValorIva) As Iva, (Select Count(Distinct Q.TaxaIva) From MovProcessosLinhas Q With (NoLock) Where Q.Tipo = R.Tipo And Q.Numero = R.Numero And Q.Ano = R.Ano And Q.TaxaIva > R.TaxaIva) + 1 As Ordem From MovProcessosLinhas R With (NoLock) Group By R.Tipo, R.Numero, R.Ano, R.TaxaIva) IvaEnc1 On IvaEnc1.Tipo = MovProcessos.Tipo And IvaEnc1.Numero = MovProcessos.Numero And IvaEnc1.Ano = MovProcessos.Ano And IvaEnc1.Ordem = 1 Left Join (Select R.Tipo, R.Numero, R.Ano, R.TaxaIva, Sum(R.ValorIliquido - R.ValorDesconto) As Base, Sum(R.ValorIva) As Iva, (Select Count(Distinct Q.TaxaIva) From MovProcessosLinhas Q With (NoLock) Where Q.Tipo = R.Tipo And Q.Numero = R.Numero And Q.Ano = R.Ano And Q.TaxaIva > R.TaxaIva) + 1 As Ordem From MovProcessosLinhas R With (NoLock) Group By R.Tipo, R.Numero, R.Ano, R.TaxaIva) IvaEnc2 On IvaEnc2.Tipo = MovProcessos.Tipo And IvaEnc2.Numero = MovProcessos.Numero And IvaEnc2.Ano = MovProcessos.Ano And IvaEnc2.Ordem = 2 Left Join (Select R.Tipo, R.Numero, R.Ano, R.TaxaIva, Sum(R.ValorIliquido - R.ValorDesconto) As Base, Sum(R.ValorIva) As Iva, (Select Count(Distinct Q.TaxaIva) From MovProcessosLinhas Q With (NoLock) Where Q.Tipo = R.Tipo And Q.Numero = R.Numero And Q.Ano = R.Ano And Q.TaxaIva > R.TaxaIva) + 1 As Ordem From MovProcessosLinhas R With (NoLock) Group By R.Tipo, R.Numero, R.Ano, R.TaxaIva) IvaEnc3 On IvaEnc3.Tipo = MovProcessos.Tipo And IvaEnc3.Numero = MovProcessos.Numero And IvaEnc3.Ano = MovProcessos.Ano And IvaEnc3.Ordem = 3 Left Join (Select R.Tipo, R.Numero, R.Ano, R.TaxaIva, Sum(R.ValorIliquido - R.ValorDesconto) As Base, Sum(R.ValorIva) As Iva, (Select Count(Distinct Q.TaxaIva) From MovProcessosLinhas Q With (NoLock) Where Q.Tipo = R.Tipo And Q.Numero = R.Numero And Q.Ano = R.Ano And Q.TaxaIva > R.TaxaIva) + 1 As Ordem From MovProcessosLinhas R With (NoLock) Group By R.Tipo, R.Numero, R.Ano, R.TaxaIva) IvaEnc4 On IvaEnc4.Tipo = MovProcessos.Tipo And IvaEnc4.Numero = MovProcessos.Numero And IvaEnc4.Ano = MovProcessos.Ano And IvaEnc4.Ordem = 4 Cross Join ParamGeral With (NoLock)',
  0, 'Order By MovProcessosLinhas.NumRegisto', 1, 1, 0, 0, 80, 150, 5, 0, 0, 0, 0, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'ENC01'))SQL";

constexpr const char* kCamposDocTrabalho = R"SQL(INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs)
SELECT * FROM (
  SELECT 'ENC01', 0, 1, 10, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 10, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', ParamGeral.ContribuinteEmpresa)', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 200, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'Encomenda', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 200, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Concat(MovProcessos.Tipo, '' '', MovProcessos.Ano, ''/'', MovProcessos.Numero)', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 200, 27, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', MovProcessos.ATCUD)', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 110, 42, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 110, 48, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 0, 'MovProcessos.Descricao', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 110, 53, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'MovProcessos.Morada', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 110, 58, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(MovProcessos.CodPostal, '' '', MovProcessos.Localidade)', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 110, 63, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', MovProcessos.Contribuinte)', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 10, 68, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 25, 68, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Substring(Cast(MovProcessos.Data As nvarchar(30)), 1, 10)', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 10, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Artigo', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 40, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Descrição', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 130, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Qtd.', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 155, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Preço', 22, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 170, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 14, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 200, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Total', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProcessosLinhas.Produto', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 40, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProcessosLinhas.Descricao', 70, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 130, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProcessosLinhas.Quantidade', 20, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 155, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProcessosLinhas.Preco', 22, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 170, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(Cast(Cast(MovProcessosLinhas.TaxaIva As int) As nvarchar(10)), ''%'')', 14, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 200, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProcessosLinhas.ValorIliquido - MovProcessosLinhas.ValorDesconto', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 10, 244, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Resumo do IVA', 40, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 30, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Taxa', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 60, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Incidência', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 88, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 26, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 30, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IvaEnc1.Base Is Not Null Then Concat(Cast(Cast(IvaEnc1.TaxaIva As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 60, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc1.Base', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc1.Iva', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 30, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IvaEnc2.Base Is Not Null Then Concat(Cast(Cast(IvaEnc2.TaxaIva As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 60, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc2.Base', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc2.Iva', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 30, 264, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IvaEnc3.Base Is Not Null Then Concat(Cast(Cast(IvaEnc3.TaxaIva As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 60, 264, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc3.Base', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 264, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc3.Iva', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 30, 269, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IvaEnc4.Base Is Not Null Then Concat(Cast(Cast(IvaEnc4.TaxaIva As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 60, 269, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc4.Base', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 269, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IvaEnc4.Iva', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 100, 244, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(''[@]'', MovProcessos.QRCode)', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 165, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total IVA', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 200, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(IvaEnc1.Iva, 0) + IsNull(IvaEnc2.Iva, 0) + IsNull(IvaEnc3.Iva, 0) + IsNull(IvaEnc4.Iva, 0)', 32, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 165, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 200, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'MovProcessos.TotalDoc', 32, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 10, 284, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovProcessos.NotaCertificacao', 190, '', '', 0, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'ENC01'))SQL";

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

bool InstalaLayoutDocTrabalho(db::Connection& conn) {
    db::Recordset rs = conn.openRecordset("Select Codigo From PDocumentos Where Codigo = 'ENC01'");
    const bool existia = !rs.eof();
    rs.close();
    if (!existia) {
        conn.execute(kLayoutDocTrabalho);
        conn.execute(kCamposDocTrabalho);
    }
    db::Recordset cfg = conn.openRecordset("Select Count(*) As Contagem From configenc");
    const bool semConfig = cfg.eof() || cfg.value("Contagem").toInt32() == 0;
    cfg.close();
    if (semConfig)
        conn.execute("Insert Into configenc (TipoPapelCli) Values ('ENC01')");
    else
        conn.execute("Update configenc Set TipoPapelCli = 'ENC01' Where IsNull(TipoPapelCli, '') = ''");
    return !existia;
}

} // namespace wcv::output
