-- The demo company's series of orders and of the working documents made
-- from them (WENCOM), communicated for this year and the next, and the
-- official code of its exemption reason.
INSERT INTO TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada)
SELECT 'WENCOM', strftime('%Y', 'now'), 'WENCOM', 'DEMOENC1', 0, 0;
INSERT INTO TabTipoMovSeriesAT (Tipo, Ano, SerieComunicada, CodigoValidaAT, Anulada, Finalizada)
SELECT 'WENCOM', strftime('%Y', 'now', '+1 year'), 'WENCOM', 'DEMOENC2', 0, 0;
UPDATE TabMotivosIseIVA SET MotivoOficial = Codigo WHERE MotivoOficial = '' OR MotivoOficial IS NULL;
UPDATE ParamGeral SET CAEEmpresa = '47190';
