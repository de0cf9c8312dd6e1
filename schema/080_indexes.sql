-- Keys and indexes of the reads: codes of the lookup tables and of clients,
-- items and suppliers (unique, as the ERP keeps them), document keys (type,
-- number, year) and the columns of the stock balance. Text columns compare
-- under CI_AS, the collation of the column, so the indexes use it as well.

CREATE UNIQUE INDEX IF NOT EXISTS UX_TabIva_Codigo ON TabIva (Codigo);
CREATE INDEX IF NOT EXISTS IX_TabIva_Descricao ON TabIva (Descricao);
CREATE UNIQUE INDEX IF NOT EXISTS UX_PagaComo_Codigo ON PagaComo (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabPais_Codigo ON TabPais (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabMotivosIseIVA_Codigo ON TabMotivosIseIVA (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabGrupoCli_Codigo ON TabGrupoCli (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabFamCli_Codigo ON TabFamCli (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabSubFamCli_Codigo ON TabSubFamCli (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabGrupoPro_Codigo ON TabGrupoPro (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabFamPro_Codigo ON TabFamPro (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabSubFamPro_Codigo ON TabSubFamPro (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabSituacao_Codigo ON TabSituacao (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_TabTipoMov_Codigo ON TabTipoMov (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_Cambios_Codigo ON Cambios (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_Armazens_Codigo ON Armazens (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_Clientes_Codigo ON Clientes (Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_Produtos_Codigo ON Produtos (Codigo);
-- Items are also found by their name (documents that name their lines), the
-- first by code of one name at once.
CREATE INDEX IF NOT EXISTS IX_Produtos_Descricao ON Produtos (Descricao, Codigo);
CREATE UNIQUE INDEX IF NOT EXISTS UX_Fornece_Codigo ON Fornece (Codigo);
CREATE INDEX IF NOT EXISTS IX_UtilConfGeral_Utilizador ON UtilConfGeral (Utilizador);
CREATE INDEX IF NOT EXISTS IX_ProdutosLocalizacoes_Produto ON ProdutosLocalizacoes (Produto, Armazem);
-- A client's promotions on an item, latest start first (every document line
-- looks for them).
CREATE INDEX IF NOT EXISTS IX_TabDescontos_ClienteProduto ON TabDescontos (Cliente, Produto, DataInicial Desc, NumRegisto);

-- Documents by their key.
CREATE INDEX IF NOT EXISTS IX_MovCliente_Documento ON MovCliente (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_MovFornece_Documento ON MovFornece (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_MovProcessos_Documento ON MovProcessos (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_MovProcessosLinhas_Documento ON MovProcessosLinhas (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_HistoricoGuias_Documento ON HistoricoGuias (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_DadosTransporte_Documento ON DadosTransporte (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_TabTipoMovSeriesAT_Tipo ON TabTipoMovSeriesAT (Tipo, Ano);
CREATE INDEX IF NOT EXISTS IX_Atribui_0 ON Atribui (Tipo0, Num0, Ano0);
CREATE INDEX IF NOT EXISTS IX_Atribui_1 ON Atribui (Tipo1, Num1, Ano1);

-- The checks of a series before a document is numbered, read from indexes
-- alone: the latest date and print date of the type's documents of the year,
-- whether any of them is outside the signature chain or numbered in the form
-- used before 2022.
CREATE INDEX IF NOT EXISTS IX_MovCliente_Data ON MovCliente (Tipo, Ano, Data);
CREATE INDEX IF NOT EXISTS IX_MovCliente_DataPrint ON MovCliente (Tipo, Ano, DataPrint);
CREATE INDEX IF NOT EXISTS IX_MovCliente_Serie ON MovCliente (Tipo, Ano, HashControl, NumDocAT, Numero);

-- The stock balance filters by item, warehouse, place and lot in that order;
-- this index serves every prefix of them, so the one on (Codigo, Armazem)
-- goes. It also holds the columns that the balance sums (state, effect on
-- stock, quantity), so a balance is read from the index alone.
CREATE INDEX IF NOT EXISTS IX_MovProduto_Saldo ON MovProduto (Codigo, Armazem, Localizacao, Lote, Estado, AfectaStk, QuantNormal);
DROP INDEX IF EXISTS IX_MovProduto_Codigo;

-- An item's last entry into a warehouse up to a date (its costs) is found
-- without reading its other lines, and its balance up to a date is summed
-- from the index alone. The line's number after the date keeps the entries
-- of one day in the order the last entry is taken in (the latest line of
-- the latest day), so finding it needs no sort.
CREATE INDEX IF NOT EXISTS IX_MovProduto_Stock ON MovProduto (Codigo, Armazem, AfectaStk, Data, NumRegisto, QuantNormal);
