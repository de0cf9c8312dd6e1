-- The demo company's warehouse.
INSERT INTO Armazens (Codigo, Descricao, IgnoraCtrlExistencia) VALUES ('001', 'Armazém principal', 0);
