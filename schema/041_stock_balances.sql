-- The stock balances of the embedded database, kept by the database itself:
-- one row per combination of the values the balance procedures filter on
-- (item, warehouse, location, lot, the eight characteristics and the lot's
-- dates, a Null kept as the empty text), with whether the lines are annulled
-- and whether their warehouse or date is Null, holding how many movement
-- lines have those values and their signed quantity: "E+" and "S-" add it,
-- "S+" and "E-" take it off, in units of 0.0001 (the quantity's own
-- precision), so that additions are exact. The triggers keep the rows true
-- whoever writes MovProduto (this library, the loadable extension, any other
-- writer of the file); a row whose lines are all gone is removed, so the
-- rows name exactly the values that movement lines hold. UltimaData is the
-- latest date a line of the row has had (it never goes back when a line
-- goes): no line of the row is dated after it.
--
-- The balance procedures' stand-ins (src/stock/stock_procedures.cpp) and the
-- stock rule of the item reads add these rows up instead of every movement
-- line of the item's history. SQL Server keeps no such table: there the
-- ERP's procedures answer. A database made before this file gets the table,
-- its triggers and its rows when the library first opens it (the last
-- statement fills the new table from the movement lines).
--
-- The comparisons are those of the balance procedures: the stock effect by
-- the column's collation, the annulled state ("A") exactly.
-- A stored amount is taken as the decimal it was stored as (a double holds
-- up to 15 significant digits of it: the fraction is rounded to the digits
-- the whole part leaves, at most 4) and counted in units of 0.0001.

CREATE TABLE IF NOT EXISTS MovProdutoSaldos (
  Codigo nvarchar(15) COLLATE CI_AS NOT NULL DEFAULT '',
  Armazem nvarchar(10) COLLATE CI_AS NOT NULL DEFAULT '',
  Localizacao nvarchar(5) COLLATE CI_AS NOT NULL DEFAULT '',
  Lote nvarchar(10) COLLATE CI_AS NOT NULL DEFAULT '',
  Estacao nvarchar(1) COLLATE CI_AS NOT NULL DEFAULT '',
  Sexo nvarchar(1) COLLATE CI_AS NOT NULL DEFAULT '',
  Referencia nvarchar(20) COLLATE CI_AS NOT NULL DEFAULT '',
  Modelo nvarchar(10) COLLATE CI_AS NOT NULL DEFAULT '',
  Cor nvarchar(10) COLLATE CI_AS NOT NULL DEFAULT '',
  Tamanho nvarchar(5) COLLATE CI_AS NOT NULL DEFAULT '',
  Comprimento nvarchar(5) COLLATE CI_AS NOT NULL DEFAULT '',
  Fornece nvarchar(10) COLLATE CI_AS NOT NULL DEFAULT '',
  DataFabrico nvarchar(10) COLLATE CI_AS NOT NULL DEFAULT '',
  DataValidade nvarchar(10) COLLATE CI_AS NOT NULL DEFAULT '',
  Anulada integer NOT NULL DEFAULT 0,
  ArmazemNulo integer NOT NULL DEFAULT 0,
  DataNula integer NOT NULL DEFAULT 0,
  Linhas integer NOT NULL DEFAULT 0,
  Quantidade integer NOT NULL DEFAULT 0,
  UltimaData datetime
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_MovProdutoSaldos ON MovProdutoSaldos (Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Anulada, ArmazemNulo, DataNula);

CREATE TRIGGER IF NOT EXISTS MovProdutoSaldos_Insere AFTER INSERT ON MovProduto BEGIN
  INSERT INTO MovProdutoSaldos (Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Anulada, ArmazemNulo, DataNula, Linhas, Quantidade, UltimaData)
  VALUES (ifnull(new.Codigo, ''),
    ifnull(new.Armazem, ''),
    ifnull(new.Localizacao, ''),
    ifnull(new.Lote, ''),
    ifnull(new.Estacao, ''),
    ifnull(new.Sexo, ''),
    ifnull(new.Referencia, ''),
    ifnull(new.Modelo, ''),
    ifnull(new.Cor, ''),
    ifnull(new.Tamanho, ''),
    ifnull(new.Comprimento, ''),
    ifnull(new.Fornece, ''),
    ifnull(new.DataFabrico, ''),
    ifnull(new.DataValidade, ''),
    (ifnull(new.Estado, '') = 'A'),
    (new.Armazem IS NULL),
    (new.Data IS NULL), 1,
    CASE WHEN new.AfectaStk COLLATE CI_AS IN ('E+', 'S-') THEN (CAST(ifnull(new.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(new.QuantNormal, 0) - CAST(ifnull(new.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(new.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER))
    WHEN new.AfectaStk COLLATE CI_AS IN ('S+', 'E-') THEN -(CAST(ifnull(new.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(new.QuantNormal, 0) - CAST(ifnull(new.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(new.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER)) ELSE 0 END,
    new.Data)
  ON CONFLICT (Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Anulada, ArmazemNulo, DataNula) DO UPDATE SET Linhas = Linhas + 1, Quantidade = Quantidade + excluded.Quantidade,
    UltimaData = max(ifnull(UltimaData, ''), ifnull(excluded.UltimaData, ''));
END;

CREATE TRIGGER IF NOT EXISTS MovProdutoSaldos_Apaga AFTER DELETE ON MovProduto BEGIN
  UPDATE MovProdutoSaldos SET Linhas = Linhas - 1, Quantidade = Quantidade - (CASE WHEN old.AfectaStk COLLATE CI_AS IN ('E+', 'S-') THEN (CAST(ifnull(old.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(old.QuantNormal, 0) - CAST(ifnull(old.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(old.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER))
    WHEN old.AfectaStk COLLATE CI_AS IN ('S+', 'E-') THEN -(CAST(ifnull(old.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(old.QuantNormal, 0) - CAST(ifnull(old.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(old.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER)) ELSE 0 END)
  WHERE Codigo = ifnull(old.Codigo, '') AND Armazem = ifnull(old.Armazem, '') AND Localizacao = ifnull(old.Localizacao, '') AND Lote = ifnull(old.Lote, '') AND Estacao = ifnull(old.Estacao, '') AND Sexo = ifnull(old.Sexo, '') AND Referencia = ifnull(old.Referencia, '') AND Modelo = ifnull(old.Modelo, '') AND Cor = ifnull(old.Cor, '') AND Tamanho = ifnull(old.Tamanho, '') AND Comprimento = ifnull(old.Comprimento, '') AND Fornece = ifnull(old.Fornece, '') AND DataFabrico = ifnull(old.DataFabrico, '') AND DataValidade = ifnull(old.DataValidade, '') AND Anulada = (ifnull(old.Estado, '') = 'A') AND ArmazemNulo = (old.Armazem IS NULL) AND DataNula = (old.Data IS NULL);
  DELETE FROM MovProdutoSaldos WHERE Codigo = ifnull(old.Codigo, '') AND Armazem = ifnull(old.Armazem, '') AND Localizacao = ifnull(old.Localizacao, '') AND Lote = ifnull(old.Lote, '') AND Estacao = ifnull(old.Estacao, '') AND Sexo = ifnull(old.Sexo, '') AND Referencia = ifnull(old.Referencia, '') AND Modelo = ifnull(old.Modelo, '') AND Cor = ifnull(old.Cor, '') AND Tamanho = ifnull(old.Tamanho, '') AND Comprimento = ifnull(old.Comprimento, '') AND Fornece = ifnull(old.Fornece, '') AND DataFabrico = ifnull(old.DataFabrico, '') AND DataValidade = ifnull(old.DataValidade, '') AND Anulada = (ifnull(old.Estado, '') = 'A') AND ArmazemNulo = (old.Armazem IS NULL) AND DataNula = (old.Data IS NULL) AND Linhas <= 0;
END;

CREATE TRIGGER IF NOT EXISTS MovProdutoSaldos_Altera AFTER UPDATE OF Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Estado, Data, AfectaStk, QuantNormal ON MovProduto BEGIN
  UPDATE MovProdutoSaldos SET Linhas = Linhas - 1, Quantidade = Quantidade - (CASE WHEN old.AfectaStk COLLATE CI_AS IN ('E+', 'S-') THEN (CAST(ifnull(old.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(old.QuantNormal, 0) - CAST(ifnull(old.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(old.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER))
    WHEN old.AfectaStk COLLATE CI_AS IN ('S+', 'E-') THEN -(CAST(ifnull(old.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(old.QuantNormal, 0) - CAST(ifnull(old.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(old.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER)) ELSE 0 END)
  WHERE Codigo = ifnull(old.Codigo, '') AND Armazem = ifnull(old.Armazem, '') AND Localizacao = ifnull(old.Localizacao, '') AND Lote = ifnull(old.Lote, '') AND Estacao = ifnull(old.Estacao, '') AND Sexo = ifnull(old.Sexo, '') AND Referencia = ifnull(old.Referencia, '') AND Modelo = ifnull(old.Modelo, '') AND Cor = ifnull(old.Cor, '') AND Tamanho = ifnull(old.Tamanho, '') AND Comprimento = ifnull(old.Comprimento, '') AND Fornece = ifnull(old.Fornece, '') AND DataFabrico = ifnull(old.DataFabrico, '') AND DataValidade = ifnull(old.DataValidade, '') AND Anulada = (ifnull(old.Estado, '') = 'A') AND ArmazemNulo = (old.Armazem IS NULL) AND DataNula = (old.Data IS NULL);
  DELETE FROM MovProdutoSaldos WHERE Codigo = ifnull(old.Codigo, '') AND Armazem = ifnull(old.Armazem, '') AND Localizacao = ifnull(old.Localizacao, '') AND Lote = ifnull(old.Lote, '') AND Estacao = ifnull(old.Estacao, '') AND Sexo = ifnull(old.Sexo, '') AND Referencia = ifnull(old.Referencia, '') AND Modelo = ifnull(old.Modelo, '') AND Cor = ifnull(old.Cor, '') AND Tamanho = ifnull(old.Tamanho, '') AND Comprimento = ifnull(old.Comprimento, '') AND Fornece = ifnull(old.Fornece, '') AND DataFabrico = ifnull(old.DataFabrico, '') AND DataValidade = ifnull(old.DataValidade, '') AND Anulada = (ifnull(old.Estado, '') = 'A') AND ArmazemNulo = (old.Armazem IS NULL) AND DataNula = (old.Data IS NULL) AND Linhas <= 0;
  INSERT INTO MovProdutoSaldos (Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Anulada, ArmazemNulo, DataNula, Linhas, Quantidade, UltimaData)
  VALUES (ifnull(new.Codigo, ''),
    ifnull(new.Armazem, ''),
    ifnull(new.Localizacao, ''),
    ifnull(new.Lote, ''),
    ifnull(new.Estacao, ''),
    ifnull(new.Sexo, ''),
    ifnull(new.Referencia, ''),
    ifnull(new.Modelo, ''),
    ifnull(new.Cor, ''),
    ifnull(new.Tamanho, ''),
    ifnull(new.Comprimento, ''),
    ifnull(new.Fornece, ''),
    ifnull(new.DataFabrico, ''),
    ifnull(new.DataValidade, ''),
    (ifnull(new.Estado, '') = 'A'),
    (new.Armazem IS NULL),
    (new.Data IS NULL), 1,
    CASE WHEN new.AfectaStk COLLATE CI_AS IN ('E+', 'S-') THEN (CAST(ifnull(new.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(new.QuantNormal, 0) - CAST(ifnull(new.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(new.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER))
    WHEN new.AfectaStk COLLATE CI_AS IN ('S+', 'E-') THEN -(CAST(ifnull(new.QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(new.QuantNormal, 0) - CAST(ifnull(new.QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(new.QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER)) ELSE 0 END,
    new.Data)
  ON CONFLICT (Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Anulada, ArmazemNulo, DataNula) DO UPDATE SET Linhas = Linhas + 1, Quantidade = Quantidade + excluded.Quantidade,
    UltimaData = max(ifnull(UltimaData, ''), ifnull(excluded.UltimaData, ''));
END;

INSERT INTO MovProdutoSaldos (Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Anulada, ArmazemNulo, DataNula, Linhas, Quantidade, UltimaData)
SELECT ifnull(Codigo, ''),
  ifnull(Armazem, ''),
  ifnull(Localizacao, ''),
  ifnull(Lote, ''),
  ifnull(Estacao, ''),
  ifnull(Sexo, ''),
  ifnull(Referencia, ''),
  ifnull(Modelo, ''),
  ifnull(Cor, ''),
  ifnull(Tamanho, ''),
  ifnull(Comprimento, ''),
  ifnull(Fornece, ''),
  ifnull(DataFabrico, ''),
  ifnull(DataValidade, ''),
  (ifnull(Estado, '') = 'A'),
  (Armazem IS NULL),
  (Data IS NULL), count(*),
  sum(CASE WHEN AfectaStk COLLATE CI_AS IN ('E+', 'S-') THEN (CAST(ifnull(QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(QuantNormal, 0) - CAST(ifnull(QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER))
    WHEN AfectaStk COLLATE CI_AS IN ('S+', 'E-') THEN -(CAST(ifnull(QuantNormal, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(QuantNormal, 0) - CAST(ifnull(QuantNormal, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(QuantNormal, 0) AS INTEGER)))))) * 10000) AS INTEGER)) ELSE 0 END), max(Data)
FROM MovProduto
WHERE NOT EXISTS (SELECT 1 FROM MovProdutoSaldos)
GROUP BY ifnull(Codigo, ''), ifnull(Armazem, ''), ifnull(Localizacao, ''), ifnull(Lote, ''), ifnull(Estacao, ''), ifnull(Sexo, ''), ifnull(Referencia, ''), ifnull(Modelo, ''), ifnull(Cor, ''), ifnull(Tamanho, ''), ifnull(Comprimento, ''), ifnull(Fornece, ''), ifnull(DataFabrico, ''), ifnull(DataValidade, ''), (ifnull(Estado, '') = 'A'), (Armazem IS NULL), (Data IS NULL)
ON CONFLICT (Codigo, Armazem, Localizacao, Lote, Estacao, Sexo, Referencia, Modelo, Cor, Tamanho, Comprimento, Fornece, DataFabrico, DataValidade, Anulada, ArmazemNulo, DataNula) DO UPDATE SET Linhas = Linhas + excluded.Linhas, Quantidade = Quantidade + excluded.Quantidade,
  UltimaData = max(ifnull(UltimaData, ''), ifnull(excluded.UltimaData, ''));
