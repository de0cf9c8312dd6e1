-- Document output: the print layouts of each movement type, and the print
-- work tables that receipt layouts read (the documents a receipt settles and
-- the receipt's header). The work tables and the copies of cancelled
-- allocations are created here only when no earlier schema file made them;
-- the receipt lines (LinRec) belong to the desktop ERP.

ALTER TABLE TabTipoMov ADD COLUMN ImpDoc nvarchar(10) COLLATE CI_AS DEFAULT '';
ALTER TABLE TabTipoMov ADD COLUMN ImpDoc2Via nvarchar(10) COLLATE CI_AS DEFAULT '';

CREATE TABLE IF NOT EXISTS TransaAtrib (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  clifor nvarchar(1) COLLATE CI_AS,
  anorec nvarchar(4) COLLATE CI_AS,
  tiporec nvarchar(10) COLLATE CI_AS,
  numrec nvarchar(10) COLLATE CI_AS,
  DescTipo nvarchar(50) COLLATE CI_AS,
  data datetime,
  tipo nvarchar(10) COLLATE CI_AS,
  numero nvarchar(10) COLLATE CI_AS,
  datafor datetime,
  numerofor nvarchar(30) COLLATE CI_AS,
  NumDocAT nvarchar(60) COLLATE CI_AS,
  ATCUD nvarchar(100) COLLATE CI_AS,
  TotalDoc money,
  SaldoDoc money,
  ValAtrib money,
  utilizador nvarchar(2) COLLATE CI_AS
);

CREATE TABLE IF NOT EXISTS recibos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  terceiro nvarchar(10) COLLATE CI_AS,
  deferencia nvarchar(50) COLLATE CI_AS,
  nometerceiro nvarchar(100) COLLATE CI_AS,
  morada nvarchar(100) COLLATE CI_AS,
  local nvarchar(50) COLLATE CI_AS,
  codigopostal nvarchar(50) COLLATE CI_AS,
  Contribuinte nvarchar(20) COLLATE CI_AS,
  Pais nvarchar(3) COLLATE CI_AS,
  Armazem nvarchar(10) COLLATE CI_AS,
  Observa text COLLATE CI_AS,
  clifor nvarchar(1) COLLATE CI_AS,
  Data nvarchar(10) COLLATE CI_AS,
  tipo nvarchar(10) COLLATE CI_AS,
  numero nvarchar(10) COLLATE CI_AS,
  ano nvarchar(4) COLLATE CI_AS,
  totaliliq money DEFAULT 0,
  totaldesc money DEFAULT 0,
  totaliva money DEFAULT 0,
  totaldesp money DEFAULT 0,
  totalgeral money DEFAULT 0,
  utilizador nvarchar(2) COLLATE CI_AS,
  DataPrint nvarchar(10) COLLATE CI_AS,
  TotalGeralPrint money DEFAULT 0,
  NumDocAT nvarchar(60) COLLATE CI_AS,
  QRCode nvarchar(512) COLLATE CI_AS,
  ATCUD nvarchar(100) COLLATE CI_AS
);

CREATE TABLE IF NOT EXISTS Log_Atribui (
  NumRegisto INTEGER PRIMARY KEY,
  CliFor nvarchar(1) COLLATE CI_AS,
  Terceiro nvarchar(10) COLLATE CI_AS,
  Tipo0 nvarchar(3) COLLATE CI_AS,
  Num0 nvarchar(8) COLLATE CI_AS,
  Ano0 nvarchar(4) COLLATE CI_AS,
  Data0 nvarchar(10) COLLATE CI_AS,
  Tipo1 nvarchar(3) COLLATE CI_AS,
  Num1 nvarchar(8) COLLATE CI_AS,
  Ano1 nvarchar(4) COLLATE CI_AS,
  Data1 nvarchar(10) COLLATE CI_AS,
  AValor money DEFAULT 0,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime
);

CREATE TABLE IF NOT EXISTS configenc (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  TipoPapelCli nvarchar(10) COLLATE CI_AS
);
