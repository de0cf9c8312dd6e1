-- Service settings, company parameters, currencies, user settings, postal
-- codes, allocations and document types: the tables the call set-up, the
-- record helpers and the document numbering read. Other parts of the schema
-- add their own columns to these tables with Alter Table.

CREATE TABLE CorvelinWebS (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  ClienteTemplate nvarchar(10) COLLATE CI_AS,
  UtilConfig nvarchar(2) COLLATE CI_AS,
  ProdutoTemplate nvarchar(15) COLLATE CI_AS,
  ValidaCliContrib smallint,
  ConsultaCli smallint
);

CREATE TABLE ParamGeral (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  NomeEmpresa nvarchar(100) COLLATE CI_AS,
  ContribuinteEmpresa nvarchar(20) COLLATE CI_AS,
  casadec int,
  casadecpreco int,
  casadecquant int,
  cambiodef nvarchar(3) COLLATE CI_AS,
  CambioEuro nvarchar(3) COLLATE CI_AS,
  caidecmergeral int,
  caidecdescgeral int,
  caidecivageral int,
  caidectotalgeral int,
  caiarremergeral int,
  caiarredescgeral int,
  caiarreivageral int,
  caiarretotalgeral int,
  proddiversos nvarchar(15) COLLATE CI_AS,
  proddiversos2 nvarchar(15) COLLATE CI_AS,
  AnoCalculo nvarchar(4) COLLATE CI_AS,
  ActualizaUPC smallint
);

CREATE TABLE ParamGeral_OutrosDados (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  D8632_NaoAltNumerador smallint
);

CREATE TABLE Cambios (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(3) COLLATE CI_AS,
  Descricao nvarchar(50) COLLATE CI_AS,
  ISO4217 nvarchar(3) COLLATE CI_AS
);

CREATE TABLE UtilConfGeral (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Utilizador nvarchar(2) COLLATE CI_AS,
  Caixa nvarchar(2) COLLATE CI_AS,
  PVP nvarchar(1) COLLATE CI_AS,
  Armazem nvarchar(3) COLLATE CI_AS,
  ActivaLogGeral smallint
);

CREATE TABLE UtilConfig_Div (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Utilizador nvarchar(2) COLLATE CI_AS,
  NomeForm nvarchar(50) COLLATE CI_AS,
  Chave nvarchar(50) COLLATE CI_AS,
  TipoConteudo nvarchar(20) COLLATE CI_AS,
  Conteudo nvarchar(255) COLLATE CI_AS
);

CREATE TABLE TabPostal (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(8) COLLATE CI_AS,
  Descricao nvarchar(50) COLLATE CI_AS,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime,
  Rua nvarchar(100) COLLATE CI_AS,
  Distrito nvarchar(50) COLLATE CI_AS
);

CREATE TABLE Atribui (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  CliFor nvarchar(1) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  Tipo0 nvarchar(3) COLLATE CI_AS,
  Num0 nvarchar(8) COLLATE CI_AS,
  Ano0 nvarchar(4) COLLATE CI_AS,
  Tipo1 nvarchar(3) COLLATE CI_AS,
  Num1 nvarchar(8) COLLATE CI_AS,
  Ano1 nvarchar(4) COLLATE CI_AS,
  AValor money,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime
);

CREATE TABLE TabTipoMov (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(3) COLLATE CI_AS,
  Descricao nvarchar(50) COLLATE CI_AS,
  Modulo nvarchar(2) COLLATE CI_AS,
  UltNumero nvarchar(8) COLLATE CI_AS,
  IncrementaMes smallint,
  ControloHash smallint,
  CopiaDocumentoOriginal smallint
);

-- The demo company.
INSERT INTO CorvelinWebS (ClienteTemplate, UtilConfig, ProdutoTemplate, ValidaCliContrib, ConsultaCli)
  VALUES ('', 'WS', '', 0, 1);

INSERT INTO ParamGeral (NomeEmpresa, ContribuinteEmpresa, casadec, casadecpreco, casadecquant, cambiodef, CambioEuro,
  caidecmergeral, caidecdescgeral, caidecivageral, caidectotalgeral,
  caiarremergeral, caiarredescgeral, caiarreivageral, caiarretotalgeral,
  proddiversos, proddiversos2, AnoCalculo, ActualizaUPC)
  VALUES ('Empresa de Demonstração, Lda', '999999990', 2, 3, 3, 'EUR', 'EUR',
  2, 2, 2, 2, 1, 1, 1, 1, 'DIV', 'DIV2', '2020', 1);

INSERT INTO ParamGeral_OutrosDados (D8632_NaoAltNumerador) VALUES (0);

INSERT INTO Cambios (Codigo, Descricao, ISO4217) VALUES ('EUR', 'Euro', 'EUR');

INSERT INTO UtilConfGeral (Utilizador, Caixa, PVP, Armazem, ActivaLogGeral) VALUES ('WS', '01', '1', '001', 1);
