-- The settings that the rounding and money rules read: the trading partners'
-- rounding pairs (decimals and rounding mode per kind of amount), the account
-- effects of the movement types, the medicine flags of the items, the
-- company's conversion formula, and the financial-discount tables.
--
-- Columns that earlier files already add are not repeated here: Clientes
-- DecIvaLin, ArreIvaLin, DecIvaGeral, ArreIvaGeral; Fornece the same four;
-- TabTipoMov GuiaTransp and AfectaStk.

-- Clients: the rounding pairs of values, discounts, VAT, line and document
-- amounts (decimals 2 and mode 0, as the company's cash pairs default).
ALTER TABLE Clientes ADD COLUMN decvalor smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arrevalor smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN decdesc smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arredesc smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN deciva smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arreiva smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN decmerlin smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arremerlin smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN decdesclin smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arredesclin smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN decmergeral smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arremergeral smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN decdescgeral smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arredescgeral smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN dectotalgeral smallint DEFAULT 2;
ALTER TABLE Clientes ADD COLUMN arretotalgeral smallint DEFAULT 0;

-- Suppliers: the same pairs, the prompt-payment percentage and the type.
ALTER TABLE Fornece ADD COLUMN decvalor smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arrevalor smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN decdesc smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arredesc smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN deciva smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arreiva smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN decmerlin smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arremerlin smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN decdesclin smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arredesclin smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN decmergeral smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arremergeral smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN decdescgeral smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arredescgeral smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN dectotalgeral smallint DEFAULT 2;
ALTER TABLE Fornece ADD COLUMN arretotalgeral smallint DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN DescontoPP float DEFAULT 0;
ALTER TABLE Fornece ADD COLUMN TipoFor nvarchar(3) COLLATE CI_AS;

-- Movement types: the effect on the client's and on the supplier's account.
ALTER TABLE TabTipoMov ADD COLUMN AfectaCli nvarchar(2) COLLATE CI_AS DEFAULT 'NA';
ALTER TABLE TabTipoMov ADD COLUMN AfectaFor nvarchar(2) COLLATE CI_AS DEFAULT 'NA';

-- Items: the medicine flag and whether its VAT is taken out at the item's
-- own purchase rate.
ALTER TABLE Produtos ADD COLUMN Medic nvarchar(1) COLLATE CI_AS DEFAULT '0';
ALTER TABLE Produtos ADD COLUMN Medic_RetiraIvaCompras smallint DEFAULT 0;

-- Company: 0 converts currencies by formula A, any other value by formula B.
ALTER TABLE ParamGeral ADD COLUMN FormulaCalcCambioB smallint DEFAULT 0;

-- Financial discounts: one rate per client and item ...
CREATE TABLE IF NOT EXISTS TabDescontosFinanceiros (
  NumRegisto INTEGER PRIMARY KEY,
  Cliente nvarchar(10) COLLATE CI_AS,
  Produto nvarchar(15) COLLATE CI_AS,
  DescontoFinanceiro money DEFAULT 0
);

-- ... and rates by client and item classification (an empty criterion
-- matches every value).
CREATE TABLE IF NOT EXISTS TabDescontosFinanceirosPatamares (
  NumRegisto INTEGER PRIMARY KEY,
  GrupoCli nvarchar(5) COLLATE CI_AS,
  FamiliaCli nvarchar(5) COLLATE CI_AS,
  SubFamiliaCli nvarchar(5) COLLATE CI_AS,
  GrupoPro nvarchar(5) COLLATE CI_AS,
  FamiliaPro nvarchar(5) COLLATE CI_AS,
  SubFamiliaPro nvarchar(5) COLLATE CI_AS,
  DescontoFinanceiro money DEFAULT 0
);
