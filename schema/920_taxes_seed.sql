-- Demo rows of the lookup lists beyond the first ones of the demo company:
-- more countries, payment kinds, VAT exemption reasons and item families.

INSERT INTO TabPais (Codigo, Descricao) VALUES ('FR', 'França');
INSERT INTO TabPais (Codigo, Descricao) VALUES ('DE', 'Alemanha');
INSERT INTO TabPais (Codigo, Descricao) VALUES ('GB', 'Reino Unido');

INSERT INTO PagaComo (Codigo, Descricao, ClassificaSaft) VALUES ('4', 'Cheque', 'CH');

INSERT INTO TabMotivosIseIVA (Codigo, Mencao) VALUES ('M01', 'Artigo 16.º, n.º 6 do CIVA');
INSERT INTO TabMotivosIseIVA (Codigo, Mencao) VALUES ('M16', 'Isento nos termos do artigo 14.º do RITI');

INSERT INTO TabFamPro (Codigo, Descricao) VALUES ('2', 'Serviços');
INSERT INTO TabSubFamPro (Codigo, Descricao) VALUES ('2', 'Manutenção');
