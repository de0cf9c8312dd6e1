-- The demo company's warehouse.
INSERT INTO Armazens (Codigo, IgnoraCtrlExistencia) VALUES ('001', 0);
