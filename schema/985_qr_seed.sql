-- The demo company's fiscal QR code: the official codes of its exemption
-- reasons, the tax region of its warehouse and the validation code of the
-- invoice series.
UPDATE TabMotivosIseIVA SET MotivoOficial = Codigo WHERE MotivoOficial IS NULL;
UPDATE Armazens SET ClassificacaoIvaIsento = 'PT' WHERE Codigo = '001';
