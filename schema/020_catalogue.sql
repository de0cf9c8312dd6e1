-- VAT rates, situations and the lookup lists of the catalogue.

CREATE TABLE TabSituacao (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL UNIQUE,
  Descricao nvarchar(30) COLLATE CI_AS,
  Movimenta smallint DEFAULT 1
);

CREATE TABLE TabIva (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(2) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(30) COLLATE CI_AS,
  Taxa money DEFAULT 0,
  Incluido smallint DEFAULT 0,
  IvaPortes smallint DEFAULT 0,
  IvaServicos smallint DEFAULT 0,
  CompraVenda nvarchar(1) COLLATE CI_AS DEFAULT 'V',
  Situacao nvarchar(3) COLLATE CI_AS,
  TaxaInerente money DEFAULT 0,
  Saft_TaxCountryRegion nvarchar(6) COLLATE CI_AS DEFAULT '',
  Saft_TipoImpostoDescricao nvarchar(50) COLLATE CI_AS DEFAULT '',
  Saft_TipoTaxa nvarchar(10) COLLATE CI_AS DEFAULT '',
  Saft_TipoTaxaDescricao nvarchar(50) COLLATE CI_AS DEFAULT '',
  Saft_TipoImposto nvarchar(10) COLLATE CI_AS DEFAULT '',
  Saft_TaxExpirationDate nvarchar(10) COLLATE CI_AS DEFAULT '',
  Saft_TaxType nvarchar(3) COLLATE CI_AS DEFAULT '',
  Saft_TaxCode nvarchar(10) COLLATE CI_AS DEFAULT '',
  Saft_Description nvarchar(255) COLLATE CI_AS DEFAULT '',
  Saft_TaxExemptionReason nvarchar(60) COLLATE CI_AS DEFAULT '',
  Equivalencia nvarchar(10) COLLATE CI_AS DEFAULT '',
  MotivoIseIva nvarchar(3) COLLATE CI_AS DEFAULT '',
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime
);

-- Payment kinds.
CREATE TABLE PagaComo (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(30) COLLATE CI_AS,
  ClassificaSaft nvarchar(2) COLLATE CI_AS
);

CREATE TABLE TabPais (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);

CREATE TABLE TabMotivosIseIVA (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL,
  Mencao nvarchar(255) COLLATE CI_AS
);

CREATE TABLE TabGrupoCli (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(5) COLLATE CI_AS NOT NULL, Descricao nvarchar(50) COLLATE CI_AS);
CREATE TABLE TabFamCli (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(5) COLLATE CI_AS NOT NULL, Descricao nvarchar(50) COLLATE CI_AS);
CREATE TABLE TabSubFamCli (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(5) COLLATE CI_AS NOT NULL, Descricao nvarchar(50) COLLATE CI_AS);
CREATE TABLE TabGrupoPro (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(5) COLLATE CI_AS NOT NULL, Descricao nvarchar(50) COLLATE CI_AS);
CREATE TABLE TabFamPro (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(5) COLLATE CI_AS NOT NULL, Descricao nvarchar(50) COLLATE CI_AS);
CREATE TABLE TabSubFamPro (NumRegisto INTEGER PRIMARY KEY, Codigo nvarchar(5) COLLATE CI_AS NOT NULL, Descricao nvarchar(50) COLLATE CI_AS);
