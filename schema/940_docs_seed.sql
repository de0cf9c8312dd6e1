-- The demo company's document kinds: invoices (FT), invoice-receipts (FR)
-- and credit notes (NC), each an active movement type of client documents.

INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero)
SELECT 'FT', 'Fatura', 'CL', '00000000' WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'FT');
INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero)
SELECT 'FR', 'Fatura-Recibo', 'CL', '00000000' WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'FR');
INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero)
SELECT 'NC', 'Nota de Crédito', 'CL', '00000000' WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'NC');

UPDATE TabTipoMov SET Situacao = '1', AfectaCli = 'D+', AfectaCaixa = 'NA', AfectaStk = 'S-' WHERE Codigo = 'FT';
UPDATE TabTipoMov SET Situacao = '1', AfectaCli = 'NA', AfectaCaixa = 'E+', AfectaStk = 'S-' WHERE Codigo = 'FR';
UPDATE TabTipoMov SET Situacao = '1', AfectaCli = 'C-', AfectaCaixa = 'NA', AfectaStk = 'E+' WHERE Codigo = 'NC';

UPDATE CorvelinWebS SET Invoice = 'FT', InvoiceAct = 1, InvoiceReceipt = 'FR', InvoiceReceiptAct = 1,
  CreditNote = 'NC', CreditNoteAct = 1;
