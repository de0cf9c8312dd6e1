-- The demo company's invoice layout FAT01, for invoices, simplified invoices,
-- invoice-receipts and credit notes, within margins of at least 10 mm on A4
-- (the print engine sets the page's origin 6.5 mm from its top and left
-- edges: x runs from 4 to 193, y down to 277), and FAT02, the same page marked
-- "2.ª via", the second copy of the same types.
--
-- Header: the issuer (name, postal code and town, tax number), the document
-- type's name, the tax-authority number and the ATCUD, the client (name and
-- address wrapped over lines of their own, postal code and town, the country
-- when it is not the company's, tax number or "Consumidor final"), the date
-- and, on credit and debit notes, the documents they correct
-- (MovCliente.Atribuicoes, filled when the document is first printed).
-- Lines: item, description, quantity with the four decimals it is stored
-- with, unit price, the line's discounts in value (TotalDesconto), VAT rate
-- and the net value (ValorIliq less TotalDesconto), carried from page to page.
-- Footer: the VAT summary, one row for each of the four VAT slots in use:
-- rate, base after discounts (Valor less Desconto of the slot), VAT (the
-- values the QR code carries) and, on an exempt row, its own exemption reason
-- (official code and text); the QR code; the totals (merchandise, discounts,
-- net, VAT, withholding, total: the first less the second is the third, the
-- third plus VAT less withholding is the total), wide enough for any amount a
-- money column holds; the hash characters with the certification phrase.
-- Their checksums (PDocumentos.Imagem) are stored by `wcorvelin init`, which
-- holds the installation's cipher key.

INSERT INTO PDocumentos (Codigo, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Imagem)
SELECT 'FAT01', 'MovProduto',
  'Inner Join MovCliente With (NoLock) On MovCliente.Tipo = MovProduto.Tipo And MovCliente.Numero = MovProduto.Numero And MovCliente.Ano = MovProduto.Ano Left Join TabTipoMov With (NoLock) On TabTipoMov.Codigo = MovCliente.Tipo Left Join TabPais With (NoLock) On TabPais.Codigo = MovCliente.Pais Left Join TabMotivosIseIVA Mot1 With (NoLock) On Mot1.Codigo = MovCliente.TabIva1MotivoIse Left Join TabMotivosIseIVA Mot2 With (NoLock) On Mot2.Codigo = MovCliente.TabIva2MotivoIse Left Join TabMotivosIseIVA Mot3 With (NoLock) On Mot3.Codigo = MovCliente.TabIva3MotivoIse Left Join TabMotivosIseIVA Mot4 With (NoLock) On Mot4.Codigo = MovCliente.TabIva4MotivoIse Cross Join ParamGeral With (NoLock)',
  0, 'Order By MovProduto.NumRegisto', 1, 1, 0, 0, 87, 130, 5, 0, 0, 0, 0, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'FAT01');

-- PosDoc 0 header, 1 lines, 2 footer; Tipo 0 text, 1 data field, 2 drawing, 5 special;
-- obsc 1 with nlobs lines: a text wrapped over that many lines of 4 mm.
INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs, obsc)
SELECT * FROM (
  SELECT 'FAT01', 0, 1, 4, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 4, 20, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(ParamGeral.CodPostEmpresa, ''''), '' '', IsNull(ParamGeral.LocalidadeEmpresa, ''''))', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 4, 25, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', ParamGeral.ContribuinteEmpresa)', 110, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 193, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'TabTipoMov.Descricao', 70, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 193, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Case When IsNull(MovCliente.NumDocAT, '''') <> '''' Then MovCliente.NumDocAT Else Concat(MovCliente.Tipo, '' '', MovCliente.Ano, ''/'', MovCliente.Numero) End', 70, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 193, 26, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', MovCliente.ATCUD)', 80, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 5, 193, 8, 0, 0, 0, 0, 0, 0, 2, 'Arial', 8, 0, 1, '', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 105, 38, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 105, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 1, 0, 'MovCliente.Descricao', 88, '', '', 0, 0, 0, 0, 3, 1
  UNION ALL SELECT 'FAT01', 0, 1, 105, 55, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'MovCliente.Morada', 88, '', '', 0, 0, 0, 0, 2, 1
  UNION ALL SELECT 'FAT01', 0, 1, 105, 63, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(IsNull(MovCliente.CodPostal, ''''), '' '', IsNull(MovCliente.Local, ''''))', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 105, 67, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Case When IsNull(MovCliente.Pais, '''') <> '''' And MovCliente.Pais <> IsNull(NullIf(ParamGeral.PaisEmpresa, ''''), ''PT'') Then IsNull(NullIf(TabPais.Descricao, ''''), MovCliente.Pais) End', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 105, 71, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Case When IsNull(MovCliente.Contribuinte, '''') In ('''', ''999999990'') Then ''Consumidor final'' Else Concat(''Contribuinte: '', MovCliente.Contribuinte) End', 88, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 4, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 14, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 18, 43, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Substring(Cast(MovCliente.Data As nvarchar(30)), 1, 10)', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 4, 52, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 1, 0, 'Case When MovCliente.TipoMovClassifica In (''NC'', ''ND'') And IsNull(MovCliente.Atribuicoes, '''') <> '''' Then Concat(''Retifica: '', MovCliente.Atribuicoes) End', 95, '', '', 0, 0, 0, 0, 4, 1
  UNION ALL SELECT 'FAT01', 0, 2, 0, 0, 4, 82, 193, 82, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 4, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Artigo', 21, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 26, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Descrição', 50, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 100, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Qtd.', 23, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 125, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Preço', 24, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 143, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Desc.', 17, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 155, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA %', 11, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 193, 80, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Valor', 37, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovProduto.Codigo', 21, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 26, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovProduto.Descricao', 50, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 100, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.QuantNormal', 23, '.', ',', 4, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 125, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.Preco', 24, '.', ',', 3, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 143, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProduto.TotalDesconto, 0)', 17, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 155, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProduto.IvaTaxa, 0)', 11, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 193, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'IsNull(MovProduto.ValorIliq, 0) - IsNull(MovProduto.TotalDesconto, 0)', 37, '.', ',', 2, 1, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 2, 0, 0, 4, 221, 193, 221, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 4, 225, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Resumo do IVA', 40, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 18, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Taxa %', 14, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 52, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Incidência', 33, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 86, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 33, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 88, 229, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Motivo de isenção', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 18, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' Then IsNull(MovCliente.TaxIva1, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 52, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' Then IsNull(MovCliente.Valor1, 0) - IsNull(MovCliente.Desconto1, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 86, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' Then IsNull(MovCliente.ValIva1, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 233, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva1, '''') <> '''' And IsNull(MovCliente.TaxIva1, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot1.MotivoOficial, ''''), MovCliente.TabIva1MotivoIse), '': '', Mot1.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 18, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' Then IsNull(MovCliente.TaxIva2, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 52, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' Then IsNull(MovCliente.Valor2, 0) - IsNull(MovCliente.Desconto2, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 86, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' Then IsNull(MovCliente.ValIva2, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 237, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva2, '''') <> '''' And IsNull(MovCliente.TaxIva2, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot2.MotivoOficial, ''''), MovCliente.TabIva2MotivoIse), '': '', Mot2.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 18, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' Then IsNull(MovCliente.TaxIva3, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 52, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' Then IsNull(MovCliente.Valor3, 0) - IsNull(MovCliente.Desconto3, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 86, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' Then IsNull(MovCliente.ValIva3, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 241, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva3, '''') <> '''' And IsNull(MovCliente.TaxIva3, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot3.MotivoOficial, ''''), MovCliente.TabIva3MotivoIse), '': '', Mot3.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 18, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' Then IsNull(MovCliente.TaxIva4, 0) End', 14, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 52, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' Then IsNull(MovCliente.Valor4, 0) - IsNull(MovCliente.Desconto4, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 86, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' Then IsNull(MovCliente.ValIva4, 0) End', 33, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 245, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'Case When IsNull(MovCliente.TabIva4, '''') <> '''' And IsNull(MovCliente.TaxIva4, 0) = 0 Then Concat(''Isento de IVA (0%) - '', IsNull(NullIf(Mot4.MotivoOficial, ''''), MovCliente.TabIva4MotivoIse), '': '', Mot4.Mencao) End', 105, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 4, 250, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(''[@]'', MovCliente.QRCode)', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 150, 251, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total Ilíquido', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 251, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.Valor, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 150, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Descontos', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.Desconto, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 150, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total sem IVA', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.Valor, 0) - IsNull(MovCliente.Desconto, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 150, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total IVA', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.IVA, 0)', 42, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 150, 267, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Case When IsNull(MovCliente.ValorIRS, 0) <> 0 Then ''Retenção IRS'' End', 30, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 267, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'IsNull(MovCliente.ValorIRS, 0)', 42, '.', ',', 2, 0, 1, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 144, 273, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total', 20, '', '', 0, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 193, 273, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'IsNull(MovCliente.TotalDoc, 0)', 48, '.', ',', 2, 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 38, 277, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovCliente.NotaCertificacao', 155, '', '', 0, 0, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'FAT01');

-- The second copy: FAT01's page with "2.ª via" under the ATCUD.
INSERT INTO PDocumentos (Codigo, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Imagem)
SELECT 'FAT02', MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, ''
FROM PDocumentos WHERE Codigo = 'FAT01' AND NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'FAT02');

INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs, obsc)
SELECT 'FAT02', PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs, obsc
FROM PCampos WHERE CodigoDoc = 'FAT01' AND NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'FAT02')
UNION ALL SELECT 'FAT02', 0, 0, 193, 32, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, '2.ª via', 40, '', '', 0, 0, 0, 0, 0, 0
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'FAT02');
