-- The print layouts of the demo movement types: FAT01 for invoices and credit
-- notes, FAT02 (the same page marked "2.ª via") for their second copies.
-- Receipt types get the receipt layout REC01 when the demo installs it.

UPDATE TabTipoMov SET ImpDoc = 'FAT01' WHERE Codigo IN ('FA', 'FAR', 'NCA') AND COALESCE(ImpDoc, '') = '';
UPDATE TabTipoMov SET ImpDoc2Via = 'FAT02' WHERE Codigo IN ('FA', 'FAR', 'FS', 'NCA') AND COALESCE(ImpDoc2Via, '') = '';
