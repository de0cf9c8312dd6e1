-- Clients: the columns a new client is given beside the template's (it is no
-- template itself, has no birth date) and the open amount of each
-- client-account document that the statement shows.

ALTER TABLE Clientes ADD COLUMN Template smallint DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN TemplateDescricao nvarchar(100) COLLATE CI_AS DEFAULT '';
ALTER TABLE Clientes ADD COLUMN DataNascimento nvarchar(10) COLLATE CI_AS DEFAULT '';

ALTER TABLE MovCliente ADD COLUMN SaldoDoc money DEFAULT 0;

CREATE INDEX Clientes_Login ON Clientes (Login);
-- A portal login names one client (an empty login none): a new database
-- refuses a second client of a login, whatever program writes it.
CREATE UNIQUE INDEX UX_Clientes_Login ON Clientes (Login) WHERE Login <> '';
CREATE INDEX MovCliente_Codigo ON MovCliente (Codigo, Ano);
