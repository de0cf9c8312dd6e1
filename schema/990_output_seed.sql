-- The print layouts of the demo movement types: FAT01 for invoices and credit
-- notes (first and second copy). Receipt types get the receipt layout REC01
-- when the demo installs it.

UPDATE TabTipoMov SET ImpDoc = 'FAT01' WHERE Codigo IN ('FA', 'FAR', 'NCA') AND COALESCE(ImpDoc, '') = '';
