-- The demo company's units of measure and variant characteristics.
INSERT INTO TabUnidades (Codigo, Descricao) VALUES ('UN', 'Unidade');
INSERT INTO TabUnidades (Codigo, Descricao) VALUES ('KG', 'Quilograma');
INSERT INTO TabUnidades (Codigo, Descricao) VALUES ('CX', 'Caixa');

INSERT INTO TabEstacao (Codigo, Descricao) VALUES ('V', 'Verão');
INSERT INTO TabEstacao (Codigo, Descricao) VALUES ('I', 'Inverno');
INSERT INTO TabSexo (Codigo, Descricao) VALUES ('M', 'Masculino');
INSERT INTO TabSexo (Codigo, Descricao) VALUES ('F', 'Feminino');
INSERT INTO Referencias (Codigo, Descricao) VALUES ('R1', 'Linha clássica');
INSERT INTO Modelos (Codigo, Descricao) VALUES ('M1', 'Modelo base');
INSERT INTO Cores (Codigo, Descricao) VALUES ('AZ', 'Azul');
INSERT INTO Cores (Codigo, Descricao) VALUES ('VM', 'Vermelho');
INSERT INTO Tamanhos (Codigo, Descricao) VALUES ('M', 'Médio');
INSERT INTO Tamanhos (Codigo, Descricao) VALUES ('G', 'Grande');
INSERT INTO Comprimentos (Codigo, Descricao) VALUES ('N', 'Normal');
