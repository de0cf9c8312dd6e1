-- The demo company's invoice layout FAT01: header with the company, the
-- document type's name (Fatura, Nota de Crédito, ...) and the client, the lines with a carried total, the VAT summary (one row for each of
-- the four VAT slots that holds a value: rate, base and VAT, an exempt rate
-- printing 0%), the QR code, the totals and the certification phrase. Its
-- checksum (PDocumentos.Imagem) is stored by `wcorvelin init`, which holds the
-- installation's cipher key.

INSERT INTO PDocumentos (Codigo, Descricao, MainTable, ligacoes, agrupado, ordem, TPapelSt, OriPort, OriLand,
  TPapelDef, LinhaInicial, AlturaLinhas, saltolinhas, AlturaLinhasExtra, SemQuebraPagina, NaoImpSemRegistos,
  ActivaContador, Imagem)
SELECT 'FAT01', 'Fatura (demonstração)', 'MovProduto',
  'Inner Join MovCliente With (NoLock) On MovCliente.Tipo = MovProduto.Tipo And MovCliente.Numero = MovProduto.Numero And MovCliente.Ano = MovProduto.Ano Left Join TabTipoMov With (NoLock) On TabTipoMov.Codigo = MovCliente.Tipo Cross Join ParamGeral With (NoLock)',
  0, 'Order By MovProduto.NumRegisto', 1, 1, 0, 0, 95, 140, 5, 0, 0, 0, 0, ''
WHERE NOT EXISTS (SELECT 1 FROM PDocumentos WHERE Codigo = 'FAT01');

-- PosDoc 0 header, 1 lines, 2 footer; Tipo 0 text, 1 data field, 2 drawing, 5 special.
INSERT INTO PCampos (CodigoDoc, PosDoc, Tipo, x, y, x1, y1, x2, y2, width, drawtype, special, FName, FSize, fbold,
  Align, FieldID, Comprimento, SepMil, SepDec, Decimais, AcumSaltoPag, NaoImpSeValorIgualZero, FormataDataAnoMesDia,
  nlobs)
SELECT * FROM (
  SELECT 'FAT01', 0, 1, 10, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 0, 'ParamGeral.NomeEmpresa', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 10, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', ParamGeral.ContribuinteEmpresa)', 120, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 200, 15, 0, 0, 0, 0, 0, 0, 0, 'Arial', 14, 1, 1, 'TabTipoMov.Descricao', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 200, 21, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 1, 'Concat(MovCliente.Tipo, '' '', MovCliente.Ano, ''/'', MovCliente.Numero)', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 200, 27, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Concat(''ATCUD: '', MovCliente.ATCUD)', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 5, 200, 8, 0, 0, 0, 0, 0, 0, 2, 'Arial', 8, 0, 1, '', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 110, 42, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Cliente', 80, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 110, 48, 0, 0, 0, 0, 0, 0, 0, 'Arial', 10, 1, 0, 'MovCliente.Descricao', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 110, 53, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'MovCliente.Morada', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 110, 58, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(MovCliente.CodPostal, '' '', MovCliente.Local)', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 110, 63, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Concat(''Contribuinte: '', MovCliente.Contribuinte)', 90, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 10, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Data:', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 1, 25, 75, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 0, 'Substring(Cast(MovCliente.Data As nvarchar(30)), 1, 10)', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 2, 0, 0, 10, 86, 200, 86, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 10, 85, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Artigo', 25, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 40, 85, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Descrição', 60, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 130, 85, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Qtd.', 20, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 155, 85, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Preço', 22, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 170, 85, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 14, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 0, 0, 200, 85, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Total', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProduto.Codigo', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 40, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'MovProduto.Descricao', 70, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 130, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.QuantNormal', 20, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 155, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.Preco', 22, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 170, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.IvaTaxa', 14, '.', ',', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 1, 1, 200, 0, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'MovProduto.ValorIliq', 28, '.', ',', 2, 1, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 2, 0, 0, 10, 238, 200, 238, 2, 2, 0, 'Arial', 8, 0, 0, '', 0, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 10, 244, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 0, 'Resumo do IVA', 40, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 30, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Taxa', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 60, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'Incidência', 28, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 88, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 1, 1, 'IVA', 26, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 30, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor1 <> 0 Then Concat(Cast(Cast(MovCliente.TaxIva1 As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 60, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor1 <> 0 Then MovCliente.Valor1 End', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 254, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor1 <> 0 Then MovCliente.ValIva1 End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 30, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor2 <> 0 Then Concat(Cast(Cast(MovCliente.TaxIva2 As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 60, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor2 <> 0 Then MovCliente.Valor2 End', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 259, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor2 <> 0 Then MovCliente.ValIva2 End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 30, 264, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor3 <> 0 Then Concat(Cast(Cast(MovCliente.TaxIva3 As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 60, 264, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor3 <> 0 Then MovCliente.Valor3 End', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 264, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor3 <> 0 Then MovCliente.ValIva3 End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 30, 269, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor4 <> 0 Then Concat(Cast(Cast(MovCliente.TaxIva4 As int) As nvarchar(10)), ''%'') End', 18, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 60, 269, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor4 <> 0 Then MovCliente.Valor4 End', 28, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 88, 269, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 1, 'Case When MovCliente.Valor4 <> 0 Then MovCliente.ValIva4 End', 26, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 100, 244, 0, 0, 0, 0, 0, 0, 0, 'Arial', 8, 0, 0, 'Concat(''[@]'', MovCliente.QRCode)', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 165, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total Ilíquido', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 200, 249, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'MovCliente.Valor', 32, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 165, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'Total IVA', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 200, 255, 0, 0, 0, 0, 0, 0, 0, 'Arial', 9, 0, 1, 'MovCliente.IVA', 32, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 0, 165, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'Total', 30, '', '', 0, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 200, 263, 0, 0, 0, 0, 0, 0, 0, 'Arial', 11, 1, 1, 'MovCliente.TotalDoc', 32, '.', ',', 2, 0, 0, 0, 0
  UNION ALL SELECT 'FAT01', 2, 1, 10, 284, 0, 0, 0, 0, 0, 0, 0, 'Arial', 7, 0, 0, 'MovCliente.NotaCertificacao', 190, '', '', 0, 0, 0, 0, 0
) AS Elementos
WHERE NOT EXISTS (SELECT 1 FROM PCampos WHERE CodigoDoc = 'FAT01');
