-- Sale conditions, tabled and tier discounts, manual changes of the average
-- cost, and the item, client, supplier and user columns that the price and
-- discount rules read.

-- Special sale conditions per client and item: a price, three cascaded
-- discounts or both, in a list of warehouses ("01;03;"), optionally for a list
-- of movement types, within a period of days and a daily hour window.
CREATE TABLE IF NOT EXISTS TabDescontos (
  NumRegisto INTEGER PRIMARY KEY,
  Cliente nvarchar(10) COLLATE CI_AS,
  Produto nvarchar(15) COLLATE CI_AS,
  Armazem nvarchar(250) COLLATE CI_AS,
  Tipo nvarchar(250) COLLATE CI_AS,
  DataInicial nvarchar(10) COLLATE CI_AS DEFAULT '',
  DataFinal nvarchar(10) COLLATE CI_AS DEFAULT '',
  HoraIni nvarchar(5) COLLATE CI_AS DEFAULT '00:00',
  HoraFim nvarchar(5) COLLATE CI_AS DEFAULT '00:00',
  ControloQuant money DEFAULT 0,
  PrecoDesc nvarchar(1) COLLATE CI_AS,
  PrecoDigit money DEFAULT 0,
  PrecoPro nvarchar(2) COLLATE CI_AS,
  Desc1Digit money DEFAULT 0,
  Desc2Digit money DEFAULT 0,
  Desc3Digit money DEFAULT 0,
  DescCli nvarchar(1) COLLATE CI_AS,
  DescPro nvarchar(1) COLLATE CI_AS,
  DescontoValor smallint DEFAULT 0
);

-- Tabled discount sets: three percentages under a code.
CREATE TABLE IF NOT EXISTS TabDescontosTabelados (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(10) COLLATE CI_AS,
  Desconto1 money DEFAULT 0,
  Desconto2 money DEFAULT 0,
  Desconto3 money DEFAULT 0
);

-- Tier discounts: by the client's classification, the item's tabled code,
-- the movement type and a price band (both ends included).
CREATE TABLE IF NOT EXISTS TabPatamaresDescontos (
  NumRegisto INTEGER PRIMARY KEY,
  TipoPatamarCliente nvarchar(20) COLLATE CI_AS,
  PatamarCliente nvarchar(5) COLLATE CI_AS,
  CodigoDesconto nvarchar(10) COLLATE CI_AS,
  TipoMovimento nvarchar(10) COLLATE CI_AS,
  LimiteMinimoPreco money,
  LimiteMaximoPreco money,
  DescontoVenda1 money DEFAULT 0,
  DescontoVenda2 money DEFAULT 0,
  DescontoVenda3 money DEFAULT 0
);

-- Manual changes of an item's average cost, each recorded by a movement line.
CREATE TABLE IF NOT EXISTS MovProdutoAlteraPMC (
  NumRegisto INTEGER PRIMARY KEY,
  Produto nvarchar(15) COLLATE CI_AS,
  Data nvarchar(10) COLLATE CI_AS,
  IdentificaMP nvarchar(50) COLLATE CI_AS
);

-- Suppliers (defined with the other-tax settings): the discounts the
-- discount rules read.
ALTER TABLE Fornece ADD COLUMN Desconto1 money DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN Desconto2 money DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN Desconto3 money DEFAULT 0;

ALTER TABLE ParamGeral ADD COLUMN TabDescontosMandaDataVazia nvarchar(1) COLLATE CI_AS DEFAULT '0';

ALTER TABLE UtilConfGeral ADD COLUMN Desconto2 smallint DEFAULT 0;
ALTER TABLE UtilConfGeral ADD COLUMN Desconto3 smallint DEFAULT 0;

ALTER TABLE Clientes ADD COLUMN Desconto1 money DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN Desconto2 money DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN Desconto3 money DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN DescontoTabelado nvarchar(10) COLLATE CI_AS;

ALTER TABLE Produtos ADD COLUMN DescontoVenda1 money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DescontoVenda2 money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DescontoVenda3 money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DescontoCompra1 money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DescontoCompra2 money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DescontoCompra3 money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DescontoTabelado nvarchar(10) COLLATE CI_AS;
ALTER TABLE Produtos ADD COLUMN UltPrecoCompra money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN UltPrecoCusto money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN PrecoMedioCusto money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN PrecoVendaArm money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN PrecoVendaArmPVP money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN PrecoVendaArmPVPMax money DEFAULT 0;
