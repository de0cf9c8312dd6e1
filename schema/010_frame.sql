-- Company database of the embedded (SQLite) back end: the settings tables
-- that the call set-up reads, the activity log, allocations and postal codes.
--
-- Conventions of these files: every table has the ERP's record column
-- NumRegisto (integer primary key: the identity); text columns use the
-- collation CI_AS (case-insensitive, accent-sensitive, trailing blanks
-- ignored), money columns the type money (read back as Currency), date-time
-- columns datetime (stored as "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss").
-- Later features add their tables in further files (020_..., 030_...).

-- Service settings: one row.
CREATE TABLE CorvelinWebS (
  NumRegisto INTEGER PRIMARY KEY,
  ClienteTemplate nvarchar(10) COLLATE CI_AS,
  UtilConfig nvarchar(2) COLLATE CI_AS,
  ProdutoTemplate nvarchar(15) COLLATE CI_AS,
  ValidaCliContrib smallint DEFAULT 0,
  ConsultaCli smallint
);

-- Company parameters: one row.
CREATE TABLE ParamGeral (
  NumRegisto INTEGER PRIMARY KEY,
  NomeEmpresa nvarchar(100) COLLATE CI_AS,
  ContribuinteEmpresa nvarchar(20) COLLATE CI_AS,
  casadec int DEFAULT 2,
  casadecpreco int DEFAULT 2,
  casadecquant int DEFAULT 2,
  cambiodef nvarchar(3) COLLATE CI_AS,
  CambioEuro nvarchar(3) COLLATE CI_AS,
  caidecmergeral int DEFAULT 2,
  caidecdescgeral int DEFAULT 2,
  caidecivageral int DEFAULT 2,
  caidectotalgeral int DEFAULT 2,
  caiarremergeral int DEFAULT 0,
  caiarredescgeral int DEFAULT 0,
  caiarreivageral int DEFAULT 0,
  caiarretotalgeral int DEFAULT 0,
  proddiversos nvarchar(15) COLLATE CI_AS,
  proddiversos2 nvarchar(15) COLLATE CI_AS,
  CliDiversos nvarchar(10) COLLATE CI_AS,
  FornDiversos nvarchar(10) COLLATE CI_AS,
  AnoCalculo nvarchar(4) COLLATE CI_AS,
  ActualizaUPC smallint DEFAULT 0,
  FormulaPrecoMedioCusto smallint DEFAULT 0,
  PMCArmazem smallint DEFAULT 0,
  PrecoTranfAcertos smallint DEFAULT 0,
  CodigoBarras smallint DEFAULT 0,
  ActivaHashAntes2011 smallint DEFAULT 0,
  TipoCursor_Print smallint DEFAULT 0,
  ModoEnvioAT smallint DEFAULT 0,
  Saft_WebSubUtilizador nvarchar(50) COLLATE CI_AS,
  Saft_WebTimeout int DEFAULT 60,
  Transp_DataIniReporte datetime,
  Transp_NaoPermiteImpSemCodigo smallint DEFAULT 0,
  EMail_CertificaPDF smallint DEFAULT 0,
  EMail_FicheiroCertificado image
);

-- Further company parameters: one row.
CREATE TABLE ParamGeral_OutrosDados (
  NumRegisto INTEGER PRIMARY KEY,
  D8632_NaoAltNumerador smallint DEFAULT 0
);

-- Currencies.
CREATE TABLE Cambios (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL UNIQUE,
  ISO4217 nvarchar(3) COLLATE CI_AS,
  Valor float DEFAULT 1,
  unidsing nvarchar(20) COLLATE CI_AS,
  unidplur nvarchar(20) COLLATE CI_AS,
  decsing nvarchar(20) COLLATE CI_AS,
  decplur nvarchar(20) COLLATE CI_AS,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime
);

-- Per-user settings: one row per ERP user.
CREATE TABLE UtilConfGeral (
  NumRegisto INTEGER PRIMARY KEY,
  Utilizador nvarchar(2) COLLATE CI_AS NOT NULL UNIQUE,
  Caixa nvarchar(2) COLLATE CI_AS,
  PVP nvarchar(1) COLLATE CI_AS,
  Armazem nvarchar(3) COLLATE CI_AS,
  ActivaLogGeral smallint,
  DescFFpro smallint DEFAULT 0,
  Desconto1 smallint DEFAULT 0,
  Descontos smallint DEFAULT 0,
  Precario smallint DEFAULT 0,
  VendDef nvarchar(3) COLLATE CI_AS,
  VendedorUtil nvarchar(3) COLLATE CI_AS
);

-- Per-user form settings (key and content by form).
CREATE TABLE UtilConfig_Div (
  NumRegisto INTEGER PRIMARY KEY,
  Utilizador nvarchar(2) COLLATE CI_AS,
  NomeForm nvarchar(50) COLLATE CI_AS,
  Chave nvarchar(50) COLLATE CI_AS,
  TipoConteudo nvarchar(20) COLLATE CI_AS,
  Conteudo nvarchar(255) COLLATE CI_AS
);

-- Document and movement types with their last numbers.
CREATE TABLE TabTipoMov (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS,
  Modulo nvarchar(2) COLLATE CI_AS,
  UltNumero nvarchar(8) COLLATE CI_AS,
  IncrementaMes smallint DEFAULT 0,
  ControloHash smallint DEFAULT 0,
  CopiaDocumentoOriginal smallint DEFAULT 0
);

-- Allocations between two documents (seen from both sides through v_Atribui).
CREATE TABLE Atribui (
  NumRegisto INTEGER PRIMARY KEY,
  CliFor nvarchar(1) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  Tipo0 nvarchar(3) COLLATE CI_AS,
  Num0 nvarchar(8) COLLATE CI_AS,
  Ano0 nvarchar(4) COLLATE CI_AS,
  Tipo1 nvarchar(3) COLLATE CI_AS,
  Num1 nvarchar(8) COLLATE CI_AS,
  Ano1 nvarchar(4) COLLATE CI_AS,
  AValor money DEFAULT 0,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime
);

-- Postal codes.
CREATE TABLE TabPostal (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(10) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS,
  Rua nvarchar(100) COLLATE CI_AS DEFAULT '',
  Distrito nvarchar(50) COLLATE CI_AS DEFAULT '',
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime
);
CREATE INDEX TabPostal_Codigo ON TabPostal (Codigo);

-- General activity log, written by the procedure MeteNoLogGeral.
CREATE TABLE LogGeral (
  NumRegisto INTEGER PRIMARY KEY,
  Utilizador nvarchar(2) COLLATE CI_AS,
  Modulo nvarchar(2) COLLATE CI_AS,
  Accao nvarchar(1) COLLATE CI_AS,
  Observa text COLLATE CI_AS,
  Descricao nvarchar(100) COLLATE CI_AS,
  Valor money,
  Tipo nvarchar(3) COLLATE CI_AS,
  Numero nvarchar(8) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Produto nvarchar(15) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  DataSys datetime
);
-- The entries of one module and action (the deletions of items, whose codes
-- are never handed out again).
CREATE INDEX IF NOT EXISTS IX_LogGeral_Accao ON LogGeral (Modulo, Accao, Produto);
