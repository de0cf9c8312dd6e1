-- The partner kind of document lines and kept delivery-note lines, by which
-- their other taxes are found (these tables are made earlier in the order).
ALTER TABLE MovProduto ADD COLUMN CliFor nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN CliFor nvarchar(1) COLLATE CI_AS;
