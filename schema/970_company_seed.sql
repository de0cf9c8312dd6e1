-- The working company that `wcorvelin init` makes (and the demo runs on): the
-- rows a new company needs to draft, finalize, pay, convert orders and print
-- through the public methods alone. Only a new company database gets them;
-- an existing database is never changed by them.
--
-- Signed documents in series of the current year and of the next, so that the
-- company keeps finalizing past 31 December. The validation codes "DEMO...."
-- are the demo's own (the next year's end in "1"): a real company replaces
-- them with the codes the tax authority gives its series.

UPDATE TabTipoMov SET ControloHash = 1, TipoMovClassifica = 'FT' WHERE Codigo = 'FA';
UPDATE TabTipoMov SET ControloHash = 1, TipoMovClassifica = 'FR' WHERE Codigo = 'FAR';
UPDATE TabTipoMov SET ControloHash = 1, TipoMovClassifica = 'NC' WHERE Codigo = 'NCA';

-- Simplified invoices (paid on the spot: cash in, no client balance, stock
-- out) under the document kind SimplifiedInvoice.
INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero, Situacao, AfectaCli, AfectaCaixa, AfectaStk,
  ControloHash, TipoMovClassifica, ImpDoc)
SELECT 'FS', 'Fatura Simplificada', 'FC', '00000000', '1', 'NA', 'E+', 'S+', 1, 'FS', 'FAT01'
WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'FS');
ALTER TABLE CorvelinWebS ADD COLUMN SimplifiedInvoice nvarchar(3) COLLATE CI_AS;
ALTER TABLE CorvelinWebS ADD COLUMN SimplifiedInvoiceAct smallint;
UPDATE CorvelinWebS SET SimplifiedInvoice = 'FS', SimplifiedInvoiceAct = 1;

-- Ordinary receipts (the company is not under cash-accounting VAT): they
-- lower the client's balance and move cash in; payments are made with them.
INSERT INTO TabTipoMov (Codigo, Descricao, Modulo, UltNumero, Situacao, AfectaCli, AfectaCaixa, AfectaStk,
  ControloHash, TipoMovClassifica, Recibo)
SELECT 'RC', 'Recibo', 'CL', '00000000', '1', 'C+', 'E+', 'NA', 1, 'RG', 1
WHERE NOT EXISTS (SELECT 1 FROM TabTipoMov WHERE Codigo = 'RC');
UPDATE CorvelinWebS SET Payment = 'RC', PaymentAct = 1;

INSERT INTO TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada)
SELECT T.Codigo, strftime('%Y', 'now'), T.Codigo || strftime('%Y', 'now'), 'DEMO' || substr(T.Codigo || '0000', 1, 4), 0, 0
FROM TabTipoMov T
WHERE T.Codigo IN ('FA', 'FAR', 'FS', 'NCA', 'RC')
  AND NOT EXISTS (SELECT 1 FROM TabTipoMovSeriesAT S WHERE S.Tipo = T.Codigo AND S.Ano = strftime('%Y', 'now'));
INSERT INTO TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada)
SELECT T.Codigo, strftime('%Y', 'now', '+1 year'), T.Codigo || strftime('%Y', 'now', '+1 year'),
  'DEMO' || substr(T.Codigo || '0000', 1, 4) || '1', 0, 0
FROM TabTipoMov T
WHERE T.Codigo IN ('FA', 'FAR', 'FS', 'NCA', 'RC')
  AND NOT EXISTS (SELECT 1 FROM TabTipoMovSeriesAT S WHERE S.Tipo = T.Codigo AND S.Ano = strftime('%Y', 'now', '+1 year'));

-- The issuer's postal code, town and country, printed on every document (the
-- demo's own: a real company puts its own here).
UPDATE ParamGeral SET CodPostEmpresa = '1000-001' WHERE COALESCE(CodPostEmpresa, '') = '';
UPDATE ParamGeral SET LocalidadeEmpresa = 'Lisboa' WHERE COALESCE(LocalidadeEmpresa, '') = '';
UPDATE ParamGeral SET PaisEmpresa = 'PT' WHERE COALESCE(PaisEmpresa, '') = '';

-- Mail goes through the machine's own mail server until the company names
-- another.
UPDATE ParamGeral SET EMail_SMTPServer = 'localhost:25', EMail_SMTPLogin = '', EMail_SMTPFrom = 'faturas@empresa-demo.pt',
  EMail_SMTPSSL = 0, EMail_VersaoEnvio = 1;
