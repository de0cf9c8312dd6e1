-- Draft documents: the document kinds of the service settings (each a
-- column holding the movement type of the kind, and its "Act" switch), the
-- situation and cash effect of a movement type, the client's withholding
-- flag and the client's VAT equivalences.

ALTER TABLE CorvelinWebS ADD COLUMN Invoice nvarchar(3) COLLATE CI_AS;
ALTER TABLE CorvelinWebS ADD COLUMN InvoiceAct smallint;
ALTER TABLE CorvelinWebS ADD COLUMN InvoiceReceipt nvarchar(3) COLLATE CI_AS;
ALTER TABLE CorvelinWebS ADD COLUMN InvoiceReceiptAct smallint;
ALTER TABLE CorvelinWebS ADD COLUMN CreditNote nvarchar(3) COLLATE CI_AS;
ALTER TABLE CorvelinWebS ADD COLUMN CreditNoteAct smallint;

ALTER TABLE TabTipoMov ADD COLUMN Situacao nvarchar(3) COLLATE CI_AS;
ALTER TABLE TabTipoMov ADD COLUMN AfectaCaixa nvarchar(2) COLLATE CI_AS DEFAULT 'NA';

ALTER TABLE Clientes ADD COLUMN ClienteIRS smallint DEFAULT 0;

-- A client's VAT code standing in for an item's sales VAT code.
CREATE TABLE IF NOT EXISTS ClientesTabIVA (
  NumRegisto INTEGER PRIMARY KEY,
  Cliente nvarchar(10) COLLATE CI_AS NOT NULL,
  TabIva nvarchar(5) COLLATE CI_AS NOT NULL,
  TabIvaEquivalente nvarchar(5) COLLATE CI_AS
);
CREATE INDEX IF NOT EXISTS IX_ClientesTabIVA_Cliente ON ClientesTabIVA (Cliente, TabIva);

CREATE INDEX IF NOT EXISTS IX_MovProduto_DocID ON MovProduto (DocID);

-- Document queries: the allocations text of a client-account header.
ALTER TABLE MovCliente ADD COLUMN Atribuicoes nvarchar(255) COLLATE CI_AS;
-- The copy of a cancelled document has the same columns.
ALTER TABLE Log_MovCliente ADD COLUMN Atribuicoes nvarchar(255) COLLATE CI_AS;
