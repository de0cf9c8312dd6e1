-- Taxes other than VAT: the tax catalogue, the taxes of each product, the
-- taxes stored per document line, per working-document line and per
-- document, and the partner settings that choose and round them.

-- Tax catalogue: the description names the tax on printouts.
CREATE TABLE IF NOT EXISTS ImpostosConfig (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(10) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(100) COLLATE CI_AS
);

-- The taxes of a product, one row per product and tax.
CREATE TABLE IF NOT EXISTS ProdutosImpostos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Produto nvarchar(15) COLLATE CI_AS NOT NULL,
  Codigo nvarchar(10) COLLATE CI_AS NOT NULL,
  ValorUnitario money DEFAULT 0,
  Factor1 money DEFAULT 0,
  Factor2 money DEFAULT 0,
  Factor3 money DEFAULT 0,
  Incid_Iliquido smallint DEFAULT 0,
  Incid_Desconto smallint DEFAULT 0,
  ValorResulSujeitoIVA smallint DEFAULT 0,
  CalculaPrecoZero smallint DEFAULT 0,
  UltValorComIVA money DEFAULT 0,
  ConvertePV1 money DEFAULT 1,
  ConvertePV2 money DEFAULT 1,
  ConvertePV3 money DEFAULT 1,
  ConvertePV4 money DEFAULT 1,
  ConvertePV5 money DEFAULT 1,
  ConvertePV6 money DEFAULT 1,
  ConvertePV7 money DEFAULT 1,
  MotivoIseIva nvarchar(3) COLLATE CI_AS DEFAULT ''
);
CREATE INDEX IF NOT EXISTS IX_ProdutosImpostos_Produto ON ProdutosImpostos (Produto);

-- The other taxes of a document line, one row per line and tax.
CREATE TABLE IF NOT EXISTS ImpostosMovProduto (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  CliFor nvarchar(1) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  Produto nvarchar(15) COLLATE CI_AS,
  Identifica nvarchar(50) COLLATE CI_AS,
  CodigoImposto nvarchar(10) COLLATE CI_AS,
  ValorUnitario money DEFAULT 0,
  Factor1 money DEFAULT 0,
  Factor2 money DEFAULT 0,
  Factor3 money DEFAULT 0,
  Incidencia money DEFAULT 0,
  Imposto money DEFAULT 0,
  ValorIVA money DEFAULT 0,
  TaxaIVA money DEFAULT 0,
  TabIVA nvarchar(5) COLLATE CI_AS DEFAULT '',
  UltValorComIVA money DEFAULT 0,
  Processa nvarchar(1) COLLATE CI_AS,
  Act_UPC nvarchar(1) COLLATE CI_AS,
  MotivoIseIva nvarchar(3) COLLATE CI_AS DEFAULT '',
  Utilizador nvarchar(20) COLLATE CI_AS,
  DataSys datetime
);
CREATE INDEX IF NOT EXISTS IX_ImpostosMovProduto_Doc ON ImpostosMovProduto (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_ImpostosMovProduto_Identifica ON ImpostosMovProduto (Identifica);

-- The copy kept of an annulled document's line taxes.
CREATE TABLE IF NOT EXISTS LOG_ImpostosMovProduto (
  NumRegisto int,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  CliFor nvarchar(1) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  Produto nvarchar(15) COLLATE CI_AS,
  Identifica nvarchar(50) COLLATE CI_AS,
  CodigoImposto nvarchar(10) COLLATE CI_AS,
  ValorUnitario money DEFAULT 0,
  Factor1 money DEFAULT 0,
  Factor2 money DEFAULT 0,
  Factor3 money DEFAULT 0,
  Incidencia money DEFAULT 0,
  Imposto money DEFAULT 0,
  ValorIVA money DEFAULT 0,
  TaxaIVA money DEFAULT 0,
  TabIVA nvarchar(5) COLLATE CI_AS DEFAULT '',
  UltValorComIVA money DEFAULT 0,
  Processa nvarchar(1) COLLATE CI_AS,
  Act_UPC nvarchar(1) COLLATE CI_AS,
  MotivoIseIva nvarchar(3) COLLATE CI_AS DEFAULT '',
  Utilizador nvarchar(20) COLLATE CI_AS,
  DataSys datetime
);

-- The lines of a working document (the columns its other taxes read).
CREATE TABLE IF NOT EXISTS MovProcessosLinhas (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Identifica nvarchar(50) COLLATE CI_AS,
  Quantidade money DEFAULT 0,
  Preco money DEFAULT 0,
  ValorIliquido money DEFAULT 0,
  ValorDesconto money DEFAULT 0,
  TabIva nvarchar(5) COLLATE CI_AS,
  TaxaIva money DEFAULT 0
);

-- The other taxes of a working-document line, one row per line and tax.
CREATE TABLE IF NOT EXISTS MovProcessosImpostos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Identifica nvarchar(50) COLLATE CI_AS,
  CodigoImposto nvarchar(10) COLLATE CI_AS,
  ValorUnitario money DEFAULT 0,
  Imposto money DEFAULT 0,
  ValorIVA money DEFAULT 0,
  TaxaIVA money DEFAULT 0,
  TabIVA nvarchar(5) COLLATE CI_AS DEFAULT '',
  MotivoIseIva nvarchar(3) COLLATE CI_AS DEFAULT ''
);
CREATE INDEX IF NOT EXISTS IX_MovProcessosImpostos_Linha ON MovProcessosImpostos (Tipo, Numero, Ano, Identifica);

-- The other taxes of a document, one row per document, partner and tax code,
-- with their VAT in at most four VAT buckets; and the copy kept of an
-- annulled document's rows.
CREATE TABLE IF NOT EXISTS ImpostosMovTerceiro (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  CliFor nvarchar(1) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  CodigoImposto nvarchar(10) COLLATE CI_AS,
  Incidencia money DEFAULT 0,
  Imposto money DEFAULT 0,
  TabIVA1 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA1 money DEFAULT 0,
  IncidIVA1 money DEFAULT 0,
  ValIVA1 money DEFAULT 0,
  TabIVA2 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA2 money DEFAULT 0,
  IncidIVA2 money DEFAULT 0,
  ValIVA2 money DEFAULT 0,
  TabIVA3 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA3 money DEFAULT 0,
  IncidIVA3 money DEFAULT 0,
  ValIVA3 money DEFAULT 0,
  TabIVA4 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA4 money DEFAULT 0,
  IncidIVA4 money DEFAULT 0,
  ValIVA4 money DEFAULT 0,
  ValorIVA money DEFAULT 0,
  Utilizador nvarchar(20) COLLATE CI_AS,
  DataSys datetime
);
CREATE INDEX IF NOT EXISTS IX_ImpostosMovTerceiro_Doc ON ImpostosMovTerceiro (Tipo, Numero, Ano);

CREATE TABLE IF NOT EXISTS LOG_ImpostosMovTerceiro (
  NumRegisto int,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  CliFor nvarchar(1) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  CodigoImposto nvarchar(10) COLLATE CI_AS,
  Incidencia money DEFAULT 0,
  Imposto money DEFAULT 0,
  TabIVA1 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA1 money DEFAULT 0,
  IncidIVA1 money DEFAULT 0,
  ValIVA1 money DEFAULT 0,
  TabIVA2 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA2 money DEFAULT 0,
  IncidIVA2 money DEFAULT 0,
  ValIVA2 money DEFAULT 0,
  TabIVA3 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA3 money DEFAULT 0,
  IncidIVA3 money DEFAULT 0,
  ValIVA3 money DEFAULT 0,
  TabIVA4 nvarchar(5) COLLATE CI_AS DEFAULT '',
  TaxaIVA4 money DEFAULT 0,
  IncidIVA4 money DEFAULT 0,
  ValIVA4 money DEFAULT 0,
  ValorIVA money DEFAULT 0,
  Utilizador nvarchar(20) COLLATE CI_AS,
  DataSys datetime
);

-- Suppliers, with the settings the other taxes read.
CREATE TABLE IF NOT EXISTS Fornece (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(10) COLLATE CI_AS NOT NULL UNIQUE,
  Descricao nvarchar(100) COLLATE CI_AS,
  DecIvaLin smallint DEFAULT 0,
  ArreIvaLin smallint DEFAULT 0,
  DecIvaGeral smallint DEFAULT 0,
  ArreIvaGeral smallint DEFAULT 0,
  Impostos nvarchar(255) COLLATE CI_AS DEFAULT '',
  FornecedorIRS smallint DEFAULT 0,
  TaxaIRS_Integra money DEFAULT 0,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime
);

-- Clients: line and general VAT rounding and the list of other taxes charged.
ALTER TABLE Clientes ADD COLUMN ArreIvaLin smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN DecIvaGeral smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN ArreIvaGeral smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN Impostos nvarchar(255) COLLATE CI_AS DEFAULT '';

-- Movement types: the stock effect.
ALTER TABLE TabTipoMov ADD COLUMN AfectaStk nvarchar(2) COLLATE CI_AS DEFAULT 'NA';
