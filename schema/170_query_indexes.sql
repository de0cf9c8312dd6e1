-- Indexes of the reads whose cost would otherwise grow with the year's
-- documents (each statement finds its rows without reading a whole type,
-- year or table). A database made by an earlier build gains them when the
-- library first opens it (an index changes no row).

-- The series check: documents of a type and year numbered in the form used
-- before 2022 ("FT 2024/00000012") are a range of the tax-authority number.
CREATE INDEX IF NOT EXISTS IX_MovCliente_NumDocAT ON MovCliente (Tipo, Ano, NumDocAT, Numero);
CREATE INDEX IF NOT EXISTS IX_MovFornece_NumDocAT ON MovFornece (Tipo, Ano, NumDocAT, Numero);
CREATE INDEX IF NOT EXISTS IX_MovProcessos_NumDocAT ON MovProcessos (Tipo, Ano, NumDocAT, Numero);

-- A client's account (balance, opening balance, statement lines) read from
-- the index alone: the columns the statements filter on and sum, the date
-- right after the client (the balances count every state), so that the
-- opening balance and the lines of a period read only the client's
-- documents dated before or in it. It serves every read of a client's
-- headers by code, so the narrower ones go.
CREATE INDEX IF NOT EXISTS IX_MovCliente_ContaPeriodo ON MovCliente (Codigo, Data, Estado, Ano, Afecta, TotalDoc, Tipo);
DROP INDEX IF EXISTS IX_MovCliente_ContaData;
DROP INDEX IF EXISTS IX_MovCliente_Conta;
DROP INDEX IF EXISTS MovCliente_Codigo;

-- Document lines of a type by their date (the document list by dates), and
-- a client's lines by number (the client's documents, its drafts first).
CREATE INDEX IF NOT EXISTS IX_MovProduto_TipoData ON MovProduto (Tipo, Data);
CREATE INDEX IF NOT EXISTS IX_MovProduto_Terceiro ON MovProduto (Terceiro, Numero);

-- The document list's filters on the client-account header of a kind: due
-- dates, values, country (the country first: a list of every kind names no
-- type).
CREATE INDEX IF NOT EXISTS IX_MovCliente_DataVenc ON MovCliente (Tipo, DataVenc);
CREATE INDEX IF NOT EXISTS IX_MovCliente_Valor ON MovCliente (Tipo, Valor);
CREATE INDEX IF NOT EXISTS IX_MovCliente_PaisTipo ON MovCliente (Pais, Tipo);
DROP INDEX IF EXISTS IX_MovCliente_Pais;

-- Clients by name, and by tax number (with the country before it).
CREATE INDEX IF NOT EXISTS IX_Clientes_Descricao ON Clientes (Descricao);
CREATE INDEX IF NOT EXISTS IX_Clientes_Contribuinte ON Clientes (Contribuinte);
CREATE INDEX IF NOT EXISTS IX_Clientes_Pais ON Clientes (Pais);

-- The checks of the series of supplier and working documents before one is
-- numbered (as those of client documents): the latest date of the type's year.
CREATE INDEX IF NOT EXISTS IX_MovFornece_Data ON MovFornece (Tipo, Ano, Data);
CREATE INDEX IF NOT EXISTS IX_MovProcessos_Data ON MovProcessos (Tipo, Ano, Data);

-- Orders by their dates, and an item's promotions (the check before an item
-- is deleted).
CREATE INDEX IF NOT EXISTS IX_CliMovEnc_DataPedido ON CliMovEnc (DataPedido);
CREATE INDEX IF NOT EXISTS IX_CliMovEnc_DataPrevista ON CliMovEnc (DataPrevista);
CREATE INDEX IF NOT EXISTS IX_TabDescontos_Produto ON TabDescontos (Produto);

-- The lines that name an item, counted before an item is deleted or renamed
-- and read for the next automatic item code.
CREATE INDEX IF NOT EXISTS IX_MovProcessosLinhas_Produto ON MovProcessosLinhas (Produto);
CREATE INDEX IF NOT EXISTS IX_CliLinEnc_CodProduto ON CliLinEnc (CodProduto);
