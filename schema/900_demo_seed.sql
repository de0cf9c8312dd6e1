-- The demo company: the settings rows that the call set-up reads, one user,
-- the euro, VAT rates, lookup rows, a template client and a template item.

INSERT INTO CorvelinWebS (ClienteTemplate, UtilConfig, ProdutoTemplate, ValidaCliContrib, ConsultaCli)
VALUES ('MODELO', 'WS', 'MODELO', 0, 1);

INSERT INTO ParamGeral (NomeEmpresa, ContribuinteEmpresa, casadec, casadecpreco, casadecquant, cambiodef, CambioEuro,
  caidecmergeral, caidecdescgeral, caidecivageral, caidectotalgeral,
  caiarremergeral, caiarredescgeral, caiarreivageral, caiarretotalgeral,
  proddiversos, proddiversos2, CliDiversos, FornDiversos, AnoCalculo, ActualizaUPC)
VALUES ('Empresa de Demonstração, Lda', '599999993', 2, 3, 2, 'EUR', 'EUR',
  2, 2, 2, 2, 0, 0, 0, 0, 'DIV', 'DIV2', 'DIVERSOS', 'DIVERSOS', '2020', 1);

INSERT INTO ParamGeral_OutrosDados (D8632_NaoAltNumerador) VALUES (0);

INSERT INTO Cambios (Codigo, ISO4217, Valor, unidsing, unidplur, decsing, decplur, Utilizador, DataSys)
VALUES ('EUR', 'EUR', 1, 'euro', 'euros', 'cêntimo', 'cêntimos', 'WS', '2024-01-01');

INSERT INTO UtilConfGeral (Utilizador, Caixa, PVP, Armazem, ActivaLogGeral, VendDef, VendedorUtil)
VALUES ('WS', '01', '1', '001', 1, '1', '1');

INSERT INTO TabSituacao (Codigo, Descricao, Movimenta) VALUES ('1', 'Activo', 1);
INSERT INTO TabSituacao (Codigo, Descricao, Movimenta) VALUES ('2', 'Inactivo', 0);

INSERT INTO TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion, Saft_TaxType, Saft_TaxCode, DataSys)
VALUES ('01', 'Taxa normal', 23, 0, 'V', '1', 'PT', 'IVA', 'NOR', '2024-01-01');
INSERT INTO TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion, Saft_TaxType, Saft_TaxCode, DataSys)
VALUES ('02', 'Taxa intermédia', 13, 0, 'V', '1', 'PT', 'IVA', 'INT', '2024-01-01');
INSERT INTO TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion, Saft_TaxType, Saft_TaxCode, DataSys)
VALUES ('03', 'Taxa reduzida', 6, 0, 'V', '1', 'PT', 'IVA', 'RED', '2024-01-01');
INSERT INTO TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion, Saft_TaxType, Saft_TaxCode, MotivoIseIva, DataSys)
VALUES ('04', 'Isento', 0, 0, 'V', '1', 'PT', 'IVA', 'ISE', 'M07', '2024-01-01');
INSERT INTO TabIva (Codigo, Descricao, Taxa, Incluido, CompraVenda, Situacao, Saft_TaxCountryRegion, Saft_TaxType, Saft_TaxCode, DataSys)
VALUES ('51', 'Compras taxa normal', 23, 0, 'C', '1', 'PT', 'IVA', 'NOR', '2024-01-01');

INSERT INTO PagaComo (Codigo, Descricao, ClassificaSaft) VALUES ('1', 'Numerário', 'NU');
INSERT INTO PagaComo (Codigo, Descricao, ClassificaSaft) VALUES ('2', 'Multibanco', 'CD');
INSERT INTO PagaComo (Codigo, Descricao, ClassificaSaft) VALUES ('3', 'Transferência bancária', 'TB');

INSERT INTO TabPais (Codigo, Descricao) VALUES ('PT', 'Portugal');
INSERT INTO TabPais (Codigo, Descricao) VALUES ('ES', 'Espanha');

INSERT INTO TabMotivosIseIVA (Codigo, Mencao) VALUES ('M07', 'Isento nos termos do artigo 9.º do CIVA');

INSERT INTO TabGrupoCli (Codigo, Descricao) VALUES ('1', 'Clientes nacionais');
INSERT INTO TabFamCli (Codigo, Descricao) VALUES ('1', 'Retalho');
INSERT INTO TabSubFamCli (Codigo, Descricao) VALUES ('1', 'Geral');
INSERT INTO TabGrupoPro (Codigo, Descricao) VALUES ('1', 'Mercadorias');
INSERT INTO TabFamPro (Codigo, Descricao) VALUES ('1', 'Diversos');
INSERT INTO TabSubFamPro (Codigo, Descricao) VALUES ('1', 'Geral');

INSERT INTO Clientes (Codigo, Descricao, Morada, Local, CodPost, Pais, Contribuinte, Grupo, Familia, SubFamilia,
  Situacao, TipoCli, Vendedor, PagaComo, Utilizador, DataSys)
VALUES ('MODELO', 'Cliente modelo', '', '', '', 'PT', '999999990', '1', '1', '1', '1', '1', '1', '1', 'WS', '2024-01-01');

-- Every text the item reads back is filled (an empty text, never Null): items
-- made from the template copy them.
INSERT INTO Produtos (Codigo, Descricao, DescricaoNorvik, Observa, Grupo, Familia, SubFamilia, UnidadeVenda,
  IvaTabVenda, IvaTaxaVenda, PrecoVenda1, Situacao, Utilizador, DataSys)
VALUES ('MODELO', 'Artigo modelo', '', '', '1', '1', '1', 'UN', '01', 23, 0, '1', 'WS', '2024-01-01');
