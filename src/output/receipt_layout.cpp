// The layouts a new company gets: the receipt layout REC01 (the receipt's
// header from the work table recibos and the settled documents from
// TransaAtrib) and the working-document layout ENC01 (MovProcessos and its
// lines).
#include "output/receipt_layout.hpp"

namespace wcv::output {

namespace {

constexpr const char* kLayout = R"SQL(INSERT INTO PDocumentos (Codigo, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Recibo, Imagem)
SELECT 'REC01', 'recibos',
  'Left Join TransaAtrib With (NoLock) On TransaAtrib.tiporec = recibos.tipo And TransaAtrib.numrec = recibos.numero And TransaAtrib.anorec = recibos.ano Left Join MovCliente With (NoLock) On MovCliente.Tipo = recibos.tipo And MovCliente.Numero = recibos.numero And MovCliente.Ano = recibos.ano Left Join TabPais With (NoLock) On TabPais.Codigo = recibos.Pais Cross Join ParamGeral With (NoLock)',
  0, 'Order By TransaAtrib.NumRegisto', 1, 1, 0, 0, 87, 150, 5, 0, 0, 0, 0, 1, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'REC01'))SQL";

// The receipt's elements, within margins of at least 10 mm on A4 (the print
// engine sets the page's origin 6.5 mm from its top and left edges): the
// issuer (name, postal code and town, tax number), the receipt's number and
// ATCUD, the client's name and address (wrapped over lines of their own), the
// country when it is not the company's, and tax number (or "Consumidor final"),
// the documents settled with each one's total and the amount this receipt
// paid of it (values of the allocation, the same on every reprint: no balance
// that later payments change), the total received, and (from the receipt's
// own header) the QR code and the hash characters with the certification
// phrase.
constexpr const char* kCampos = R"SQL(INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs, obsc)
SELECT * FROM (
  SELECT 'REC01', 0, 1, 4, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 4, 20, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(ParamGeral.CodPostEmpresa, ''''), '' '', IsNull(ParamGeral.LocalidadeEmpresa, ''''))', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 4, 25, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', ParamGeral.ContribuinteEmpresa)', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 193, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'Recibo', 60, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 193, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Case When IsNull(MovCliente.NumDocAT, '''') <> '''' Then MovCliente.NumDocAT Else Concat(recibos.tipo, '' '', recibos.ano, ''/'', recibos.numero) End', 70, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 193, 26, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', recibos.ATCUD)', 80, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 105, 38, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 105, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 1, 0, 'recibos.nometerceiro', 88, '', '', 0, 0, 0, 0, 3, 1
  UNION ALL SELECT 'REC01', 0, 1, 105, 55, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'recibos.morada', 88, '', '', 0, 0, 0, 0, 2, 1
  UNION ALL SELECT 'REC01', 0, 1, 105, 63, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(recibos.codigopostal, ''''), '' '', IsNull(recibos.local, ''''))', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 105, 67, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Case When IsNull(recibos.Pais, '''') <> '''' And recibos.Pais <> IsNull(NullIf(ParamGeral.PaisEmpresa, ''''), ''PT'') Then IsNull(NullIf(TabPais.Descricao, ''''), recibos.Pais) End', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 105, 71, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Case When IsNull(recibos.Contribuinte, '''') In ('''', ''999999990'') Then ''Consumidor final'' Else Concat(''Contribuinte: '', recibos.Contribuinte) End', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 4, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 14, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 1, 18, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Recibos.DataPrint', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 2, 0, 0, 4, 82, 193, 82, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 4, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Documentos liquidados', 50, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 75, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Data', 25, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 150, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Total do documento', 35, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 0, 0, 193, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Pago neste recibo', 35, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Case When IsNull(TransaAtrib.NumDocAT, '''') <> '''' Then TransaAtrib.NumDocAT Else Concat(TransaAtrib.tipo, '' '', TransaAtrib.numero) End', 68, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 75, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Substring(Cast(TransaAtrib.data As nvarchar(30)), 1, 10)', 25, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 150, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.TotalDoc', 36, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 1, 1, 193, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'TransaAtrib.ValAtrib', 36, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 1, 4, 244, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(''[@]'', MovCliente.QRCode)', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 0, 142, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total recebido', 35, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 1, 193, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Recibos.TotalGeralPrint', 48, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'REC01', 2, 1, 4, 277, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovCliente.NotaCertificacao', 189, '', '', 0, 0, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'REC01'))SQL";

// The layout of a working document made from an order, laid out as the
// invoice layout FAT01 (schema/950_layout_seed.sql) is: the header from
// MovProcessos with the issuer, the document type's name (its movement type's,
// else the name of its SAF-T class: "Nota de Encomenda", "Orçamento", ...),
// number and ATCUD,
// "Este documento não serve de fatura", the client (name and address wrapped,
// the country when it is not the company's) and the date; one row per line of
// MovProcessosLinhas with its quantity as stored (four decimals), discount and
// net value; the VAT summary from the header's four VAT slots (the values its
// QR code carries), each exempt row with its own exemption reason; the QR
// code; the totals; the hash characters with the certification phrase.
constexpr const char* kLayoutDocTrabalho = R"SQL(INSERT INTO PDocumentos (Codigo, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Imagem)
SELECT 'ENC01', 'MovProcessos',
  'Inner Join MovProcessosLinhas With (NoLock) On MovProcessosLinhas.Tipo = MovProcessos.Tipo And MovProcessosLinhas.Numero = MovProcessos.Numero And MovProcessosLinhas.Ano = MovProcessos.Ano Left Join TabTipoMov With (NoLock) On TabTipoMov.Codigo = MovProcessos.Tipo Left Join TabPais With (NoLock) On TabPais.Codigo = MovProcessos.Pais Left Join TabMotivosIseIVA MotE1 With (NoLock) On MotE1.Codigo = MovProcessos.TabIva1MotivoIse Left Join TabMotivosIseIVA MotE2 With (NoLock) On MotE2.Codigo = MovProcessos.TabIva2MotivoIse Left Join TabMotivosIseIVA MotE3 With (NoLock) On MotE3.Codigo = MovProcessos.TabIva3MotivoIse Left Join TabMotivosIseIVA MotE4 With (NoLock) On MotE4.Codigo = MovProcessos.TabIva4MotivoIse Cross Join ParamGeral With (NoLock)',
  0, 'Order By MovProcessosLinhas.NumRegisto', 1, 1, 0, 0, 87, 130, 5, 0, 0, 0, 0, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'ENC01'))SQL";

constexpr const char* kCamposDocTrabalho = R"SQL(INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs, obsc)
SELECT * FROM (
  SELECT 'ENC01', 0, 1, 4, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 4, 20, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(ParamGeral.CodPostEmpresa, ''''), '' '', IsNull(ParamGeral.LocalidadeEmpresa, ''''))', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 4, 25, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', ParamGeral.ContribuinteEmpresa)', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 193, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'IsNull(TabTipoMov.Descricao, Case When MovProcessos.TipoMovClassifica = ''NE'' Then ''Nota de Encomenda'' When MovProcessos.TipoMovClassifica = ''OR'' Then ''Orçamento'' When MovProcessos.TipoMovClassifica = ''PF'' Then ''Fatura Pró-Forma'' When MovProcessos.TipoMovClassifica = ''FC'' Then ''Fatura de Consignação'' When MovProcessos.TipoMovClassifica = ''CM'' Then ''Consulta de Mesa'' Else ''Documento de trabalho'' End)', 70, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 193, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Case When IsNull(MovProcessos.NumDocAT, '''') <> '''' Then MovProcessos.NumDocAT Else Concat(MovProcessos.Tipo, '' '', MovProcessos.Ano, ''/'', MovProcessos.Numero) End', 70, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 193, 26, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', MovProcessos.ATCUD)', 80, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 193, 31, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 1, 1, 'Este documento não serve de fatura', 70, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 5, 193, 8, 0, 0, 0, 0, 0, 0, 2, 'Arial', 8, 0, 1, '', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 105, 38, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 105, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 1, 0, 'MovProcessos.Descricao', 88, '', '', 0, 0, 0, 0, 3, 1
  UNION ALL SELECT 'ENC01', 0, 1, 105, 55, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'MovProcessos.Morada', 88, '', '', 0, 0, 0, 0, 2, 1
  UNION ALL SELECT 'ENC01', 0, 1, 105, 63, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(MovProcessos.CodPostal, ''''), '' '', IsNull(MovProcessos.Localidade, ''''))', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 105, 67, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Case When IsNull(MovProcessos.Pais, '''') <> '''' And MovProcessos.Pais <> IsNull(NullIf(ParamGeral.PaisEmpresa, ''''), ''PT'') Then IsNull(NullIf(TabPais.Descricao, ''''), MovProcessos.Pais) End', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 105, 71, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Case When IsNull(MovProcessos.Contribuinte, '''') In ('''', ''999999990'') Then ''Consumidor final'' Else Concat(''Contribuinte: '', MovProcessos.Contribuinte) End', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 4, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 14, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 1, 18, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Substring(Cast(MovProcessos.Data As nvarchar(30)), 1, 10)', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 2, 0, 0, 4, 82, 193, 82, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 4, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Artigo', 21, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 26, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Descrição', 50, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 100, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Qtd.', 23, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 125, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Preço', 24, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 143, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Desc.', 17, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 155, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA %', 11, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 0, 0, 193, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Valor', 37, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovProcessosLinhas.Produto', 21, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 26, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovProcessosLinhas.Descricao', 50, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 100, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProcessosLinhas.Quantidade', 23, '.', ',', 4, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 125, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProcessosLinhas.Preco', 24, '.', ',', 3, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 143, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProcessosLinhas.ValorDesconto, 0)', 17, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 155, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProcessosLinhas.TaxaIva, 0)', 11, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 1, 1, 193, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProcessosLinhas.ValorIliquido, 0) - IsNull(MovProcessosLinhas.ValorDesconto, 0)', 37, '.', ',', 2, 1, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 2, 0, 0, 4, 221, 193, 221, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 4, 225, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Resumo do IVA', 40, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 18, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Taxa %', 14, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 52, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Incidência', 33, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 86, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 33, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 88, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Motivo de isenção', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 18, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva1, '''') <> '''' Then IsNull(MovProcessos.TaxIva1, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 52, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva1, '''') <> '''' Then IsNull(MovProcessos.Valor1, 0) - IsNull(MovProcessos.Desconto1, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 86, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva1, '''') <> '''' Then IsNull(MovProcessos.ValIva1, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovProcessos.TabIva1, '''') <> '''' And IsNull(MovProcessos.TaxIva1, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(MotE1.MotivoOficial, ''''), MovProcessos.TabIva1MotivoIse), '': '', MotE1.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 18, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva2, '''') <> '''' Then IsNull(MovProcessos.TaxIva2, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 52, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva2, '''') <> '''' Then IsNull(MovProcessos.Valor2, 0) - IsNull(MovProcessos.Desconto2, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 86, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva2, '''') <> '''' Then IsNull(MovProcessos.ValIva2, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovProcessos.TabIva2, '''') <> '''' And IsNull(MovProcessos.TaxIva2, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(MotE2.MotivoOficial, ''''), MovProcessos.TabIva2MotivoIse), '': '', MotE2.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 18, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva3, '''') <> '''' Then IsNull(MovProcessos.TaxIva3, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 52, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva3, '''') <> '''' Then IsNull(MovProcessos.Valor3, 0) - IsNull(MovProcessos.Desconto3, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 86, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva3, '''') <> '''' Then IsNull(MovProcessos.ValIva3, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovProcessos.TabIva3, '''') <> '''' And IsNull(MovProcessos.TaxIva3, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(MotE3.MotivoOficial, ''''), MovProcessos.TabIva3MotivoIse), '': '', MotE3.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 18, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva4, '''') <> '''' Then IsNull(MovProcessos.TaxIva4, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 52, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva4, '''') <> '''' Then IsNull(MovProcessos.Valor4, 0) - IsNull(MovProcessos.Desconto4, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 86, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovProcessos.TabIva4, '''') <> '''' Then IsNull(MovProcessos.ValIva4, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 88, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovProcessos.TabIva4, '''') <> '''' And IsNull(MovProcessos.TaxIva4, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(MotE4.MotivoOficial, ''''), MovProcessos.TabIva4MotivoIse), '': '', MotE4.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 4, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(''[@]'', MovProcessos.QRCode)', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 150, 251, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total Ilíquido', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 193, 251, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovProcessos.Valor, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 150, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Descontos', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 193, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovProcessos.Desconto, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 150, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total sem IVA', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 193, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovProcessos.Valor, 0) - IsNull(MovProcessos.Desconto, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 150, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total IVA', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 193, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovProcessos.IVA, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 150, 267, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Case When IsNull(MovProcessos.ValorIRS, 0) <> 0 Then ''Retenção IRS'' End', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 193, 267, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovProcessos.ValorIRS, 0)', 42, '.', ',', 2, 0, 1, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 0, 144, 273, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total', 20, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 193, 273, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'IsNull(MovProcessos.TotalDoc, 0)', 48, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'ENC01', 2, 1, 38, 277, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovProcessos.NotaCertificacao', 155, '', '', 0, 0, 0, 0, 0, 0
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
