-- Registration of invoices, receipts and working documents with the tax
-- authority: the credentials of a customer that issues its own documents
-- through the company (self-billing), the customer of a self-billed type, the
-- working-document columns the registration reads, and the tables its tax
-- entries come from: stamp duty of interest documents, orders turned into
-- working documents, advance payments deducted by invoice lines and the
-- cash-VAT allocations of receipts (with the copy kept of annulled receipts).

ALTER TABLE Clientes ADD COLUMN WebSSubUtilizador nvarchar(50) COLLATE CI_AS;
ALTER TABLE TabTipoMov ADD COLUMN AutoFacturacaoCliente nvarchar(10) COLLATE CI_AS;

ALTER TABLE MovProcessos ADD COLUMN Entidade nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TipoRetencao nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN OrigemNumero nvarchar(10) COLLATE CI_AS;

CREATE TABLE IF NOT EXISTS MovJuros_Taxas (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  TipoJur nvarchar(10) COLLATE CI_AS,
  NumJur nvarchar(10) COLLATE CI_AS,
  AnoJur nvarchar(4) COLLATE CI_AS,
  Tipo nvarchar(10) COLLATE CI_AS,
  Num nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  TaxaIS money DEFAULT 0,
  VerbaCodigo nvarchar(10) COLLATE CI_AS,
  IncidenciaIS money DEFAULT 0,
  ValorIS money DEFAULT 0
);
CREATE INDEX IF NOT EXISTS IX_MovJuros_Taxas_Jur ON MovJuros_Taxas (TipoJur, NumJur, AnoJur);

CREATE TABLE IF NOT EXISTS CliMovEnc (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  NumEnc nvarchar(10) COLLATE CI_AS,
  Data datetime,
  Codigo nvarchar(10) COLLATE CI_AS
);
CREATE INDEX IF NOT EXISTS IX_CliMovEnc_NumEnc ON CliMovEnc (NumEnc);

CREATE TABLE IF NOT EXISTS Adiantamentos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Data datetime,
  IdentificaMP nvarchar(50) COLLATE CI_AS,
  Valor money DEFAULT 0
);
CREATE INDEX IF NOT EXISTS IX_Adiantamentos_MP ON Adiantamentos (IdentificaMP);

CREATE TABLE IF NOT EXISTS AtribuiIvaCaixa (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo0 nvarchar(10) COLLATE CI_AS,
  Num0 nvarchar(10) COLLATE CI_AS,
  Ano0 nvarchar(4) COLLATE CI_AS,
  Tipo1 nvarchar(10) COLLATE CI_AS,
  Num1 nvarchar(10) COLLATE CI_AS,
  Ano1 nvarchar(4) COLLATE CI_AS,
  TabIva nvarchar(5) COLLATE CI_AS,
  TaxIva money DEFAULT 0,
  Incidencia money DEFAULT 0,
  Montante money DEFAULT 0,
  DescontoPP money DEFAULT 0,
  OutImpostosSemIva money DEFAULT 0,
  ValorIRS money DEFAULT 0
);

CREATE TABLE IF NOT EXISTS Log_AtribuiIvaCaixa (
  NumRegisto int,
  Tipo0 nvarchar(10) COLLATE CI_AS,
  Num0 nvarchar(10) COLLATE CI_AS,
  Ano0 nvarchar(4) COLLATE CI_AS,
  Tipo1 nvarchar(10) COLLATE CI_AS,
  Num1 nvarchar(10) COLLATE CI_AS,
  Ano1 nvarchar(4) COLLATE CI_AS,
  TabIva nvarchar(5) COLLATE CI_AS,
  TaxIva money DEFAULT 0,
  Incidencia money DEFAULT 0,
  Montante money DEFAULT 0,
  DescontoPP money DEFAULT 0,
  OutImpostosSemIva money DEFAULT 0,
  ValorIRS money DEFAULT 0
);
