-- placeholder
CREATE TABLE LogGeral (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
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
