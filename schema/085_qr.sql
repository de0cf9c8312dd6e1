-- The fiscal QR code of a document and the checks run before a document is
-- printed: the VAT-rate flag that counts a rate as not subject in the code,
-- the official code of an exemption reason, the tax region of a warehouse,
-- the payment data of a series, the summary-document flag of a movement type,
-- the cash-VAT allocations of receipts, and the VAT slots and QR code of the
-- working documents with the copies kept of annulled ones.

ALTER TABLE TabIva ADD COLUMN QRCode_EnquadraIvaNaoSuj smallint DEFAULT 0;
ALTER TABLE TabMotivosIseIVA ADD COLUMN MotivoOficial nvarchar(10) COLLATE CI_AS;
ALTER TABLE Armazens ADD COLUMN ClassificacaoIvaIsento nvarchar(10) COLLATE CI_AS;

ALTER TABLE TabTipoMovSeriesAT ADD COLUMN Considera_MB smallint DEFAULT 0;
ALTER TABLE TabTipoMovSeriesAT ADD COLUMN Considera_IBAN smallint DEFAULT 0;
ALTER TABLE TabTipoMovSeriesAT ADD COLUMN IBAN nvarchar(50) COLLATE CI_AS;

ALTER TABLE TabTipoMov ADD COLUMN Saft_DocResumo smallint DEFAULT 0;

-- VAT settled by a cash-VAT receipt: one row per receipt and settled
-- document (either may stand on side 0 or side 1) and VAT code.
CREATE TABLE IF NOT EXISTS AtribuiIvaCaixa (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo0 nvarchar(10) COLLATE CI_AS,
  Num0 nvarchar(10) COLLATE CI_AS,
  Ano0 nvarchar(4) COLLATE CI_AS,
  Tipo1 nvarchar(10) COLLATE CI_AS,
  Num1 nvarchar(10) COLLATE CI_AS,
  Ano1 nvarchar(4) COLLATE CI_AS,
  TabIva nvarchar(5) COLLATE CI_AS,
  Incidencia money DEFAULT 0,
  Montante money DEFAULT 0,
  ValorIRS money DEFAULT 0
);
CREATE INDEX IF NOT EXISTS IX_AtribuiIvaCaixa_0 ON AtribuiIvaCaixa (Tipo0, Num0, Ano0);
CREATE INDEX IF NOT EXISTS IX_AtribuiIvaCaixa_1 ON AtribuiIvaCaixa (Tipo1, Num1, Ano1);

-- Working documents: totals, VAT slots, warehouse and QR code of the header.
ALTER TABLE MovProcessos ADD COLUMN Armazem nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Valor money DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN Desconto money DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN Iva money DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN TabIva1 nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TabIva2 nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TabIva3 nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TabIva4 nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TaxIva1 money;
ALTER TABLE MovProcessos ADD COLUMN TaxIva2 money;
ALTER TABLE MovProcessos ADD COLUMN TaxIva3 money;
ALTER TABLE MovProcessos ADD COLUMN TaxIva4 money;
ALTER TABLE MovProcessos ADD COLUMN Valor1 money;
ALTER TABLE MovProcessos ADD COLUMN Valor2 money;
ALTER TABLE MovProcessos ADD COLUMN Valor3 money;
ALTER TABLE MovProcessos ADD COLUMN Valor4 money;
ALTER TABLE MovProcessos ADD COLUMN Desconto1 money;
ALTER TABLE MovProcessos ADD COLUMN Desconto2 money;
ALTER TABLE MovProcessos ADD COLUMN Desconto3 money;
ALTER TABLE MovProcessos ADD COLUMN Desconto4 money;
ALTER TABLE MovProcessos ADD COLUMN ValIva1 money;
ALTER TABLE MovProcessos ADD COLUMN ValIva2 money;
ALTER TABLE MovProcessos ADD COLUMN ValIva3 money;
ALTER TABLE MovProcessos ADD COLUMN ValIva4 money;
ALTER TABLE MovProcessos ADD COLUMN TabIva1MotivoIse nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TabIva2MotivoIse nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TabIva3MotivoIse nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN TabIva4MotivoIse nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN QRCode text COLLATE CI_AS;

-- The copies kept of an annulled working document: its header, lines and
-- line taxes, with the columns the QR code reads.
CREATE TABLE IF NOT EXISTS Log_MovProcessos (
  NumRegisto int,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Data datetime,
  DataSys datetime,
  Contribuinte nvarchar(20) COLLATE CI_AS,
  Pais nvarchar(3) COLLATE CI_AS,
  Armazem nvarchar(10) COLLATE CI_AS,
  Valor money DEFAULT 0,
  Desconto money DEFAULT 0,
  Iva money DEFAULT 0,
  TotalDoc money,
  ValorIRS money,
  TabIva1 nvarchar(5) COLLATE CI_AS,
  TabIva2 nvarchar(5) COLLATE CI_AS,
  TabIva3 nvarchar(5) COLLATE CI_AS,
  TabIva4 nvarchar(5) COLLATE CI_AS,
  TaxIva1 money,
  TaxIva2 money,
  TaxIva3 money,
  TaxIva4 money,
  Valor1 money,
  Valor2 money,
  Valor3 money,
  Valor4 money,
  Desconto1 money,
  Desconto2 money,
  Desconto3 money,
  Desconto4 money,
  ValIva1 money,
  ValIva2 money,
  ValIva3 money,
  ValIva4 money,
  TabIva1MotivoIse nvarchar(5) COLLATE CI_AS,
  TabIva2MotivoIse nvarchar(5) COLLATE CI_AS,
  TabIva3MotivoIse nvarchar(5) COLLATE CI_AS,
  TabIva4MotivoIse nvarchar(5) COLLATE CI_AS,
  TipoMovClassifica nvarchar(10) COLLATE CI_AS,
  NumDocAT nvarchar(60) COLLATE CI_AS,
  ATCUD nvarchar(100) COLLATE CI_AS,
  Hash nvarchar(200) COLLATE CI_AS,
  HashControl int,
  NotaCertificacao nvarchar(250) COLLATE CI_AS,
  Estado nvarchar(1) COLLATE CI_AS,
  QRCode text COLLATE CI_AS
);

CREATE TABLE IF NOT EXISTS Log_MovProcessosLinhas (
  NumRegisto int,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Identifica nvarchar(50) COLLATE CI_AS,
  Produto nvarchar(15) COLLATE CI_AS,
  Quantidade money DEFAULT 0,
  Preco money DEFAULT 0,
  ValorIliquido money DEFAULT 0,
  ValorDesconto money DEFAULT 0,
  TabIva nvarchar(5) COLLATE CI_AS,
  TaxaIva money DEFAULT 0
);

CREATE TABLE IF NOT EXISTS Log_MovProcessosImpostos (
  NumRegisto int,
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
