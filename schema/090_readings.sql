-- Meter readings: the reading points of clients, their further addresses,
-- the processed readings (taken into the reading history by the ERP) and the
-- received readings waiting to be integrated. Dates are "yyyy-mm-dd" texts.
-- The record numbers of the readings are handed to hosts as reading
-- identifiers: like the ERP's identity columns they are never given again
-- after a deletion (AUTOINCREMENT), so that a retried deletion can never
-- remove a newer reading.

CREATE TABLE IF NOT EXISTS ClientesMoradas (
  NumRegisto INTEGER PRIMARY KEY,
  Cliente nvarchar(10) COLLATE CI_AS NOT NULL,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(100) COLLATE CI_AS,
  Morada nvarchar(100) COLLATE CI_AS,
  Local nvarchar(50) COLLATE CI_AS,
  CodPost nvarchar(10) COLLATE CI_AS,
  Telefone nvarchar(20) COLLATE CI_AS,
  Telemovel nvarchar(20) COLLATE CI_AS,
  UNIQUE (Cliente, Codigo)
);

CREATE TABLE Clientes_Leituras (
  NumRegisto INTEGER PRIMARY KEY,
  Cliente nvarchar(10) COLLATE CI_AS NOT NULL,
  Identificador nvarchar(30) COLLATE CI_AS NOT NULL,
  Produto nvarchar(15) COLLATE CI_AS,
  Morada nvarchar(3) COLLATE CI_AS DEFAULT '000',
  MoradaContador nvarchar(3) COLLATE CI_AS DEFAULT '000',
  ProdutoRecolha nvarchar(3) COLLATE CI_AS DEFAULT 'Sim'
);
CREATE INDEX Clientes_Leituras_Cliente ON Clientes_Leituras (Cliente, Identificador);

CREATE TABLE MovLeituras (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Cliente nvarchar(10) COLLATE CI_AS,
  Identificador nvarchar(30) COLLATE CI_AS,
  Data nvarchar(10) COLLATE CI_AS,
  Quantidade money DEFAULT 0,
  Diferenca money DEFAULT 0,
  ProdutoRecolha nvarchar(3) COLLATE CI_AS DEFAULT 'Sim',
  TipoFac nvarchar(10) COLLATE CI_AS,
  NumeroFac nvarchar(10) COLLATE CI_AS,
  DataFac nvarchar(10) COLLATE CI_AS,
  Estimativa nvarchar(1) COLLATE CI_AS DEFAULT 'N',
  Facturado nvarchar(1) COLLATE CI_AS DEFAULT 'N',
  Origem smallint DEFAULT 0
);
CREATE INDEX MovLeituras_Identificador ON MovLeituras (Identificador, Data);
CREATE INDEX MovLeituras_Cliente ON MovLeituras (Cliente, Identificador);

CREATE TABLE MovLeiturasREC (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Data nvarchar(10) COLLATE CI_AS,
  Cliente nvarchar(10) COLLATE CI_AS,
  Identificador nvarchar(30) COLLATE CI_AS,
  Quantidade money DEFAULT 0,
  Origem smallint DEFAULT 0,
  Integrado smallint DEFAULT 0,
  Utilizador nvarchar(2) COLLATE CI_AS
);
CREATE INDEX MovLeiturasREC_Cliente ON MovLeiturasREC (Cliente, Identificador, Data);
