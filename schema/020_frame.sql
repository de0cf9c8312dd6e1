-- Document types with their numbering, the company's further parameters and
-- the typed per-user settings: the tables the document numbering and the
-- user-settings reader work on. Other parts of the schema add their own
-- columns to TabTipoMov with Alter Table.

-- Document types: one row per type; UltNumero is the type's last number.
CREATE TABLE TabTipoMov (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL UNIQUE,
  Descricao nvarchar(50) COLLATE CI_AS,
  Modulo nvarchar(2) COLLATE CI_AS,
  UltNumero nvarchar(8) COLLATE CI_AS DEFAULT '00000000',
  IncrementaMes smallint,
  ControloHash smallint DEFAULT 0,
  CopiaDocumentoOriginal smallint DEFAULT 0
);

-- Further company parameters: one row.
CREATE TABLE ParamGeral_OutrosDados (
  NumRegisto INTEGER PRIMARY KEY,
  D8632_NaoAltNumerador smallint DEFAULT 0
);

-- Typed settings per user, form and key.
CREATE TABLE UtilConfig_Div (
  NumRegisto INTEGER PRIMARY KEY,
  Utilizador nvarchar(2) COLLATE CI_AS,
  NomeForm nvarchar(50) COLLATE CI_AS,
  Chave nvarchar(50) COLLATE CI_AS,
  TipoConteudo nvarchar(20) COLLATE CI_AS,
  Conteudo nvarchar(255) COLLATE CI_AS
);

INSERT INTO ParamGeral_OutrosDados (D8632_NaoAltNumerador) VALUES (0);
