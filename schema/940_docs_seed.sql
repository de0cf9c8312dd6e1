-- The demo company's document kinds: invoices (FA), invoice-receipts (FAR)
-- and credit notes (NCA), each an active movement type of the invoicing module.
-- Invoices take the goods out of stock ("S+"); an invoice raises the client's
-- balance ("D+"), an invoice-receipt is paid at once (cash in, balance
-- untouched); a credit note lowers the balance ("C+") and takes returned
-- goods back into stock ("E+").

INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero)
SELECT 'FA', 'Fatura', 'FC', '00000000' WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'FA');
INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero)
SELECT 'FAR', 'Fatura-Recibo', 'FC', '00000000' WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'FAR');
INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero)
SELECT 'NCA', 'Nota de Crédito', 'FC', '00000000' WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'NCA');

UPDATE TabTipoMov SET Situacao = '1', AfectaCli = 'D+', AfectaCaixa = 'NA', AfectaStk = 'S+' WHERE Codigo = 'FA';
UPDATE TabTipoMov SET Situacao = '1', AfectaCli = 'NA', AfectaCaixa = 'E+', AfectaStk = 'S+' WHERE Codigo = 'FAR';
UPDATE TabTipoMov SET Situacao = '1', AfectaCli = 'C+', AfectaCaixa = 'NA', AfectaStk = 'E+' WHERE Codigo = 'NCA';

UPDATE CorvelinWebS SET Invoice = 'FA', InvoiceAct = 1, InvoiceReceipt = 'FAR', InvoiceReceiptAct = 1,
  CreditNote = 'NCA', CreditNoteAct = 1;

-- The template client rounds document values, discounts and VAT to cents,
-- half away from zero, as a new client made from it does.
UPDATE Clientes SET decvalor = 2, arrevalor = 1, decdesc = 2, arredesc = 1, deciva = 2, arreiva = 1,
  decmerlin = 2, arremerlin = 1, decdesclin = 2, arredesclin = 1, DecIvaLin = 2, ArreIvaLin = 1,
  decmergeral = 2, arremergeral = 1, decdescgeral = 2, arredescgeral = 1, DecIvaGeral = 2, ArreIvaGeral = 1,
  dectotalgeral = 2, arretotalgeral = 1
WHERE Codigo = 'MODELO';
