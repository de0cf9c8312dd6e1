-- The item API: units of measure, compositions, equivalent items, the eight
-- variant characteristic tables, and the item columns that a new item sets.

-- Units of measure of items.
CREATE TABLE IF NOT EXISTS TabUnidades (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(5) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);

-- Compositions: item Produto is made of item ProdutoComp.
CREATE TABLE IF NOT EXISTS Composicao (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Produto nvarchar(15) COLLATE CI_AS NOT NULL,
  ProdutoComp nvarchar(15) COLLATE CI_AS NOT NULL
);

-- Equivalent items: each row pairs a base item with one item that can stand
-- in for it, at a position.
CREATE TABLE IF NOT EXISTS ProdutosEquivalentes (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  ProdutoBase nvarchar(15) COLLATE CI_AS NOT NULL,
  ProdutoEquivalente nvarchar(15) COLLATE CI_AS NOT NULL,
  Ordem smallint DEFAULT 0,
  Interactividade smallint DEFAULT 0
);

-- The variant characteristics of a movement line (the supplier is Fornece).
CREATE TABLE IF NOT EXISTS TabEstacao (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(1) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);
CREATE TABLE IF NOT EXISTS TabSexo (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(1) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);
CREATE TABLE IF NOT EXISTS Referencias (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(20) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);
CREATE TABLE IF NOT EXISTS Modelos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(10) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);
CREATE TABLE IF NOT EXISTS Cores (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(10) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);
CREATE TABLE IF NOT EXISTS Tamanhos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(5) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);
CREATE TABLE IF NOT EXISTS Comprimentos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(5) COLLATE CI_AS NOT NULL,
  Descricao nvarchar(50) COLLATE CI_AS
);

-- Item columns that a new item sets.
ALTER TABLE Produtos ADD COLUMN Template smallint DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN TemplateDescricao nvarchar(100) COLLATE CI_AS;
ALTER TABLE Produtos ADD COLUMN CodigoProForneceExterno nvarchar(15) COLLATE CI_AS;
ALTER TABLE Produtos ADD COLUMN CodigoProForneceLocal nvarchar(15) COLLATE CI_AS;
ALTER TABLE Produtos ADD COLUMN DataCriacao nvarchar(10) COLLATE CI_AS;
ALTER TABLE Produtos ADD COLUMN UltPrecoFactura money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DataUltVenda nvarchar(10) COLLATE CI_AS;
ALTER TABLE Produtos ADD COLUMN PrecoActualizado smallint DEFAULT 0;

-- How a movement line affects its third party's account ("NA": not at all).
ALTER TABLE MovProduto ADD COLUMN Afecta nvarchar(2) COLLATE CI_AS;
