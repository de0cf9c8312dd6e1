-- The demo company's invoice layout FAT01, for invoices, simplified invoices,
-- invoice-receipts and credit notes, within margins of at least 10 mm on A4
-- (the print engine sets the page's origin 6.5 mm from its top and left
-- edges: x runs from 4 to 193, y down to 277).
--
-- Header: the issuer (name, postal code and town, tax number), the document
-- type's name, the tax-authority number and the ATCUD, the client (name,
-- address, tax number or "Consumidor final"), the date and, on credit and
-- debit notes, the documents they correct (MovCliente.Atribuicoes, filled
-- when the document is first printed).
-- Lines: item, description, quantity, unit price, the line's discounts in
-- value (TotalDesconto), VAT rate and the net value (ValorIliq less
-- TotalDesconto), carried from page to page.
-- Footer: the VAT summary, one row for each of the four VAT slots in use:
-- rate, base after discounts (Valor less Desconto of the slot) and VAT,
-- which are the values the QR code carries; for each exempt slot its
-- exemption reason (official code and text); the QR code; the totals
-- (merchandise, discounts, net, VAT, withholding, total: the first less the
-- second is the third, the third plus VAT less withholding is the total); the
-- hash characters with the certification phrase.
-- Its checksum (PDocumentos.Imagem) is stored by `wcorvelin init`, which holds
-- the installation's cipher key.

INSERT INTO PDocumentos (Codigo, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Imagem)
SELECT 'FAT01', 'MovProduto',
  'Inner Join MovCliente With (NoLock) On MovCliente.Tipo = MovProduto.Tipo And MovCliente.Numero = MovProduto.Numero And MovCliente.Ano = MovProduto.Ano Left Join TabTipoMov With (NoLock) On TabTipoMov.Codigo = MovCliente.Tipo Left Join TabMotivosIseIVA Mot1 With (NoLock) On Mot1.Codigo = MovCliente.TabIva1MotivoIse Left Join TabMotivosIseIVA Mot2 With (NoLock) On Mot2.Codigo = MovCliente.TabIva2MotivoIse Left Join TabMotivosIseIVA Mot3 With (NoLock) On Mot3.Codigo = MovCliente.TabIva3MotivoIse Left Join TabMotivosIseIVA Mot4 With (NoLock) On Mot4.Codigo = MovCliente.TabIva4MotivoIse Cross Join ParamGeral With (NoLock)',
  0, 'Order By MovProduto.NumRegisto', 1, 1, 0, 0, 87, 130, 5, 0, 0, 0, 0, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'FAT01');

-- PosDoc 0 header, 1 lines, 2 footer; Tipo 0 text, 1 data field, 2 drawing, 5 special.
INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs)
SELECT * FROM (
  SELECT 'FAT01', 0, 1, 4, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 110, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 4, 20, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(ParamGeral.CodPostEmpresa, ''''), '' '', IsNull(ParamGeral.LocalidadeEmpresa, ''''))', 110, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 4, 25, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', ParamGeral.ContribuinteEmpresa)', 110, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 193, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'TabTipoMov.Descricao', 70, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 193, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Case When IsNull(MovCliente.NumDocAT, '''') <> '''' Then MovCliente.NumDocAT Else Concat(MovCliente.Tipo, '' '', MovCliente.Ano, ''/'', MovCliente.Numero) End', 70, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 193, 26, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', MovCliente.ATCUD)', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 5, 193, 8, 0, 0, 0, 0, 0, 0, 2, 'Arial', 8, 0, 1, '', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 105, 38, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 105, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 0, 'MovCliente.Descricao', 88, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 105, 48, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'MovCliente.Morada', 88, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 105, 53, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(MovCliente.CodPostal, ''''), '' '', IsNull(MovCliente.Local, ''''))', 88, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 105, 58, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Case When IsNull(MovCliente.Contribuinte, '''') In ('''', ''999999990'') Then ''Consumidor final'' Else Concat(''Contribuinte: '', MovCliente.Contribuinte) End', 88, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 4, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 14, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 18, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Substring(Cast(MovCliente.Data As nvarchar(30)), 1, 10)', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 4, 68, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 1, 0, 'Case When MovCliente.TipoMovClassifica In (''NC'', ''ND'') And IsNull(MovCliente.Atribuicoes, '''') <> '''' Then Concat(''Retifica: '', MovCliente.Atribuicoes) End', 189, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 2, 0, 0, 4, 82, 193, 82, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 4, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Artigo', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 30, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Descrição', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 112, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Qtd.', 16, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 134, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Preço', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 152, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Desc.', 16, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 164, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 10, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 193, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Valor', 26, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProduto.Codigo', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 30, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProduto.Descricao', 64, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 112, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.QuantNormal', 16, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 134, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.Preco', 20, '.', ',', 3, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 152, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProduto.TotalDesconto, 0)', 16, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 164, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(Cast(Cast(MovProduto.IvaTaxa As int) As nvarchar(10)), ''%'')', 10, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 193, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProduto.ValorIliq, 0) - IsNull(MovProduto.TotalDesconto, 0)', 26, '.', ',', 2, 1, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 2, 0, 0, 4, 221, 193, 221, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 4, 227, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Resumo do IVA', 40, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 16, 232, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Taxa', 12, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 44, 232, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Incidência', 26, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 68, 232, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 22, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 16, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' Then Concat(Cast(Cast(MovCliente.TaxIva1 As int) As nvarchar(10)), ''%'') End', 12, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 44, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' Then IsNull(MovCliente.Valor1, 0) - IsNull(MovCliente.Desconto1, 0) End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 68, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' Then IsNull(MovCliente.ValIva1, 0) End', 22, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 16, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' Then Concat(Cast(Cast(MovCliente.TaxIva2 As int) As nvarchar(10)), ''%'') End', 12, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 44, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' Then IsNull(MovCliente.Valor2, 0) - IsNull(MovCliente.Desconto2, 0) End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 68, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' Then IsNull(MovCliente.ValIva2, 0) End', 22, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 16, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' Then Concat(Cast(Cast(MovCliente.TaxIva3 As int) As nvarchar(10)), ''%'') End', 12, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 44, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' Then IsNull(MovCliente.Valor3, 0) - IsNull(MovCliente.Desconto3, 0) End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 68, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' Then IsNull(MovCliente.ValIva3, 0) End', 22, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 16, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' Then Concat(Cast(Cast(MovCliente.TaxIva4 As int) As nvarchar(10)), ''%'') End', 12, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 44, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' Then IsNull(MovCliente.Valor4, 0) - IsNull(MovCliente.Desconto4, 0) End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 68, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' Then IsNull(MovCliente.ValIva4, 0) End', 22, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 4, 258, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' And IsNull(MovCliente.TaxIva1, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot1.MotivoOficial, ''''), MovCliente.TabIva1MotivoIse), '': '', Mot1.Mencao) End', 189, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 4, 262, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' And IsNull(MovCliente.TaxIva2, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot2.MotivoOficial, ''''), MovCliente.TabIva2MotivoIse), '': '', Mot2.Mencao) End', 189, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 4, 266, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' And IsNull(MovCliente.TaxIva3, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot3.MotivoOficial, ''''), MovCliente.TabIva3MotivoIse), '': '', Mot3.Mencao) End', 189, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 4, 270, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' And IsNull(MovCliente.TaxIva4, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot4.MotivoOficial, ''''), MovCliente.TabIva4MotivoIse), '': '', Mot4.Mencao) End', 189, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 108, 227, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(''[@]'', MovCliente.QRCode)', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 168, 227, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total Ilíquido', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 227, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.Valor, 0)', 24, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 168, 232, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Descontos', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 232, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.Desconto, 0)', 24, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 168, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total sem IVA', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.Valor, 0) - IsNull(MovCliente.Desconto, 0)', 24, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 168, 242, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total IVA', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 242, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.IVA, 0)', 24, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 168, 247, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Case When IsNull(MovCliente.ValorIRS, 0) <> 0 Then ''Retenção IRS'' End', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 247, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.ValorIRS, 0)', 24, '.', ',', 2, 0, 1, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 168, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'IsNull(MovCliente.TotalDoc, 0)', 24, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 4, 277, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovCliente.NotaCertificacao', 189, '', '', 0, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'FAT01');
