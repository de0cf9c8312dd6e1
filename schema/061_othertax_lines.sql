-- The partner kind of kept delivery-note lines, by which their other taxes
-- are found (MovProduto has it from its own definition).
ALTER TABLE HistoricoGuias ADD COLUMN CliFor nvarchar(1) COLLATE CI_AS;
