-- Print layouts of the desktop ERP: one PDocumentos row per layout and its
-- PCampos elements; the print history (MovHistPrintDoc) and the other-tax
-- texts that layouts read (ImpDocImpostosMovProduto).

CREATE TABLE IF NOT EXISTS PDocumentos (
  Record INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(20) COLLATE CI_AS,
  MainTable nvarchar(100) COLLATE CI_AS,
  ligacoes text COLLATE CI_AS,
  agrupado smallint DEFAULT 0,
  ordem text COLLATE CI_AS,
  MainTable2 nvarchar(100) COLLATE CI_AS,
  ligacoes2 text COLLATE CI_AS,
  agrupado2 smallint DEFAULT 0,
  Ordem2 text COLLATE CI_AS,
  TPapelSt smallint DEFAULT 1,
  OriPort smallint DEFAULT 1,
  OriLand smallint DEFAULT 0,
  TPapelDef smallint DEFAULT 0,
  LinhaInicial smallint DEFAULT 0,
  AlturaLinhas smallint DEFAULT 0,
  saltolinhas smallint DEFAULT 0,
  AlturaLinhasExtra smallint DEFAULT 0,
  linhainicial2 smallint DEFAULT 0,
  alturalinhas2 smallint DEFAULT 0,
  saltolinhas2 smallint DEFAULT 0,
  SemQuebraPagina smallint DEFAULT 0,
  NaoImpSemRegistos smallint DEFAULT 0,
  ActivaContador smallint DEFAULT 0,
  DocAnexo nvarchar(20) COLLATE CI_AS,
  Recibo smallint DEFAULT 0,
  Imagem text COLLATE CI_AS
);
CREATE UNIQUE INDEX IF NOT EXISTS PDocumentos_Codigo ON PDocumentos (Codigo);

CREATE TABLE IF NOT EXISTS PCampos (
  ID INTEGER PRIMARY KEY AUTOINCREMENT,
  CodigoDoc nvarchar(20) COLLATE CI_AS,
  PosDoc smallint DEFAULT 0,
  Tipo smallint DEFAULT 0,
  Enabled smallint DEFAULT 1,
  x real DEFAULT 0,
  y real DEFAULT 0,
  x1 real DEFAULT 0,
  y1 real DEFAULT 0,
  x2 real DEFAULT 0,
  y2 real DEFAULT 0,
  raio real DEFAULT 0,
  width smallint DEFAULT 0,
  FName nvarchar(50) COLLATE CI_AS,
  FSize smallint DEFAULT 8,
  fbold smallint DEFAULT 0,
  fitalic smallint DEFAULT 0,
  funderline smallint DEFAULT 0,
  fcolor int DEFAULT 0,
  Align smallint DEFAULT 0,
  drawtype smallint DEFAULT 0,
  special smallint DEFAULT 0,
  FieldID text COLLATE CI_AS,
  Command nvarchar(255) COLLATE CI_AS,
  Comprimento real DEFAULT 0,
  Altura real DEFAULT 0,
  SepDec nvarchar(3) COLLATE CI_AS,
  SepMil nvarchar(3) COLLATE CI_AS,
  Decimais int DEFAULT 0,
  Extenso smallint DEFAULT 0,
  convcamb smallint DEFAULT 0,
  obsc smallint DEFAULT 0,
  nlobs smallint DEFAULT 0,
  linhainicialmemo smallint DEFAULT 0,
  AcumSaltoPag smallint DEFAULT 0,
  agrupa smallint DEFAULT 0,
  NaoImpSeValorIgualZero smallint DEFAULT 0,
  FormataDataAnoMesDia smallint DEFAULT 0,
  ColorDesenho nvarchar(20) COLLATE CI_AS DEFAULT '16777215',
  Imagem image
);
CREATE INDEX IF NOT EXISTS PCampos_CodigoDoc ON PCampos (CodigoDoc, PosDoc);

-- One row per document and layout, numbered per layout in the order of the
-- first prints. Both keys are unique so that two prints at the same moment
-- cannot share a number or record the same document twice.
CREATE TABLE IF NOT EXISTS MovHistPrintDoc (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Data nvarchar(30) COLLATE CI_AS,
  DocPrint nvarchar(20) COLLATE CI_AS,
  DocNumero nvarchar(8) COLLATE CI_AS
);
CREATE UNIQUE INDEX IF NOT EXISTS MovHistPrintDoc_Doc ON MovHistPrintDoc (Tipo, Numero, Ano, DocPrint);
CREATE UNIQUE INDEX IF NOT EXISTS MovHistPrintDoc_Numero ON MovHistPrintDoc (DocPrint, DocNumero);

CREATE TABLE IF NOT EXISTS ImpDocImpostosMovProduto (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Identifica nvarchar(50) COLLATE CI_AS,
  CodigoImposto text COLLATE CI_AS,
  DescricaoImposto text COLLATE CI_AS,
  ValorImposto text COLLATE CI_AS,
  ValorIva text COLLATE CI_AS,
  ValorImpostoIva text COLLATE CI_AS,
  StringImprime text COLLATE CI_AS,
  StringImprimeTal text COLLATE CI_AS,
  UltValorComIVA text COLLATE CI_AS
);
CREATE INDEX IF NOT EXISTS ImpDocImpostosMovProduto_Doc ON ImpDocImpostosMovProduto (Tipo, Numero, Ano);
