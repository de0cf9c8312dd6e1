-- The account balances of the embedded database, kept by the database
-- itself: for each client, year, movement type, account effect and date,
-- how many counted documents of MovCliente there are and their total
-- (TotalDoc), in units of 0.0001 so that additions are exact. A document
-- counts as the client's balance counts it, whatever its state: with a total
-- other than 0, and with its client, year and effect given (a type not given
-- is kept as the empty text).
-- The effect is kept exactly as written (its sign is told apart by its exact
-- text); the other texts compare as the columns they mirror. The triggers
-- keep the rows true whoever writes MovCliente; a row whose documents are
-- all gone is removed.
--
-- The client's balance and the opening balance of its statement add these
-- rows up (a handful per day of the client's documents) instead of every
-- document of the client's history. SQL Server keeps no such table. A
-- database made before this file gets the table, its triggers and its rows
-- when the library first opens it (the last statement fills the new table).
-- An earlier form of these totals (MovClienteSaldos, which left annulled
-- documents out) is dropped with its triggers.
-- A stored amount is taken as the decimal it was stored as (a double holds
-- up to 15 significant digits of it: the fraction is rounded to the digits
-- the whole part leaves, at most 4) and counted in units of 0.0001.

DROP TRIGGER IF EXISTS MovClienteSaldos_Insere;
DROP TRIGGER IF EXISTS MovClienteSaldos_Apaga;
DROP TRIGGER IF EXISTS MovClienteSaldos_Altera;
DROP TABLE IF EXISTS MovClienteSaldos;

CREATE TABLE IF NOT EXISTS WcvSaldosClientes (
  Codigo nvarchar(10) COLLATE CI_AS NOT NULL,
  Ano nvarchar(4) COLLATE CI_AS NOT NULL,
  Tipo nvarchar(10) COLLATE CI_AS NOT NULL,
  Afecta nvarchar(10) COLLATE BINARY NOT NULL,
  Data datetime NOT NULL,
  DataNula integer NOT NULL,
  Documentos integer NOT NULL DEFAULT 0,
  Total integer NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS UX_WcvSaldosClientes ON WcvSaldosClientes (Codigo, Ano, Tipo, Afecta, Data, DataNula);

CREATE TRIGGER IF NOT EXISTS WcvSaldosClientes_Insere AFTER INSERT ON MovCliente BEGIN
  INSERT INTO WcvSaldosClientes (Codigo, Ano, Tipo, Afecta, Data, DataNula, Documentos, Total)
  SELECT new.Codigo, new.Ano, ifnull(new.Tipo, ''), new.Afecta, ifnull(new.Data, ''), (new.Data IS NULL), 1, (CAST(ifnull(new.TotalDoc, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(new.TotalDoc, 0) - CAST(ifnull(new.TotalDoc, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(new.TotalDoc, 0) AS INTEGER)))))) * 10000) AS INTEGER))
  WHERE new.Codigo IS NOT NULL AND new.Ano IS NOT NULL AND new.Afecta IS NOT NULL AND new.TotalDoc <> 0
  ON CONFLICT (Codigo, Ano, Tipo, Afecta, Data, DataNula) DO UPDATE SET Documentos = Documentos + 1, Total = Total + excluded.Total;
END;

CREATE TRIGGER IF NOT EXISTS WcvSaldosClientes_Apaga AFTER DELETE ON MovCliente BEGIN
  UPDATE WcvSaldosClientes SET Documentos = Documentos - 1, Total = Total - (CAST(ifnull(old.TotalDoc, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(old.TotalDoc, 0) - CAST(ifnull(old.TotalDoc, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(old.TotalDoc, 0) AS INTEGER)))))) * 10000) AS INTEGER))
  WHERE Codigo = old.Codigo AND Ano = old.Ano AND Tipo = ifnull(old.Tipo, '') AND Afecta = old.Afecta AND Data = ifnull(old.Data, '') AND DataNula = (old.Data IS NULL) AND old.Codigo IS NOT NULL AND old.Ano IS NOT NULL AND old.Afecta IS NOT NULL AND old.TotalDoc <> 0;
  DELETE FROM WcvSaldosClientes WHERE Codigo = old.Codigo AND Ano = old.Ano AND Tipo = ifnull(old.Tipo, '') AND Afecta = old.Afecta AND Data = ifnull(old.Data, '') AND DataNula = (old.Data IS NULL) AND Documentos <= 0;
END;

CREATE TRIGGER IF NOT EXISTS WcvSaldosClientes_Altera AFTER UPDATE OF Codigo, Ano, Tipo, Afecta, Data, TotalDoc ON MovCliente BEGIN
  UPDATE WcvSaldosClientes SET Documentos = Documentos - 1, Total = Total - (CAST(ifnull(old.TotalDoc, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(old.TotalDoc, 0) - CAST(ifnull(old.TotalDoc, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(old.TotalDoc, 0) AS INTEGER)))))) * 10000) AS INTEGER))
  WHERE Codigo = old.Codigo AND Ano = old.Ano AND Tipo = ifnull(old.Tipo, '') AND Afecta = old.Afecta AND Data = ifnull(old.Data, '') AND DataNula = (old.Data IS NULL) AND old.Codigo IS NOT NULL AND old.Ano IS NOT NULL AND old.Afecta IS NOT NULL AND old.TotalDoc <> 0;
  DELETE FROM WcvSaldosClientes WHERE Codigo = old.Codigo AND Ano = old.Ano AND Tipo = ifnull(old.Tipo, '') AND Afecta = old.Afecta AND Data = ifnull(old.Data, '') AND DataNula = (old.Data IS NULL) AND Documentos <= 0;
  INSERT INTO WcvSaldosClientes (Codigo, Ano, Tipo, Afecta, Data, DataNula, Documentos, Total)
  SELECT new.Codigo, new.Ano, ifnull(new.Tipo, ''), new.Afecta, ifnull(new.Data, ''), (new.Data IS NULL), 1, (CAST(ifnull(new.TotalDoc, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(new.TotalDoc, 0) - CAST(ifnull(new.TotalDoc, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(new.TotalDoc, 0) AS INTEGER)))))) * 10000) AS INTEGER))
  WHERE new.Codigo IS NOT NULL AND new.Ano IS NOT NULL AND new.Afecta IS NOT NULL AND new.TotalDoc <> 0
  ON CONFLICT (Codigo, Ano, Tipo, Afecta, Data, DataNula) DO UPDATE SET Documentos = Documentos + 1, Total = Total + excluded.Total;
END;

INSERT INTO WcvSaldosClientes (Codigo, Ano, Tipo, Afecta, Data, DataNula, Documentos, Total)
SELECT Codigo, Ano, ifnull(Tipo, ''), Afecta, ifnull(Data, ''), (Data IS NULL), count(*), sum((CAST(ifnull(TotalDoc, 0) AS INTEGER) * 10000 + CAST(round(round(ifnull(TotalDoc, 0) - CAST(ifnull(TotalDoc, 0) AS INTEGER), max(0, min(4, 15 - length(abs(CAST(ifnull(TotalDoc, 0) AS INTEGER)))))) * 10000) AS INTEGER)))
FROM MovCliente
WHERE Codigo IS NOT NULL AND Ano IS NOT NULL AND Afecta IS NOT NULL AND TotalDoc <> 0 AND NOT EXISTS (SELECT 1 FROM WcvSaldosClientes)
GROUP BY Codigo, Ano, ifnull(Tipo, ''), Afecta COLLATE BINARY, ifnull(Data, ''), (Data IS NULL)
ON CONFLICT (Codigo, Ano, Tipo, Afecta, Data, DataNula) DO UPDATE SET Documentos = Documentos + excluded.Documentos, Total = Total + excluded.Total;

