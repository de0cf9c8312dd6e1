-- Communication of documents to the tax authority: the company settings of
-- the real-time communication, the answer record on the document headers
-- (Saft_Envio, Saft_DataEnvio as the text "yyyy-mm-dd HH:mm:ss",
-- Saft_RetornoAT_Cod, Saft_RetornoAT_Desc) and
-- the log of requests and answers (WebsAT_Log).

ALTER TABLE ParamGeral ADD COLUMN DesactivaEnvioTempoReal smallint DEFAULT 0;
ALTER TABLE ParamGeral ADD COLUMN Saft_WebPassword nvarchar(255) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EstabelecimentoEmpresa nvarchar(20) COLLATE CI_AS;

ALTER TABLE TabTipoMov ADD COLUMN AutoFacturacao smallint DEFAULT 0;

ALTER TABLE MovCliente ADD COLUMN Estado_DataSys datetime;
ALTER TABLE MovCliente ADD COLUMN Saft_Envio smallint DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN Saft_DataEnvio nvarchar(20) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Saft_RetornoAT_Cod int;
ALTER TABLE MovCliente ADD COLUMN Saft_RetornoAT_Desc text COLLATE CI_AS;

ALTER TABLE Log_MovCliente ADD COLUMN Estado_DataSys datetime;
ALTER TABLE Log_MovCliente ADD COLUMN Saft_Envio smallint DEFAULT 0;
ALTER TABLE Log_MovCliente ADD COLUMN Saft_DataEnvio nvarchar(20) COLLATE CI_AS;
ALTER TABLE Log_MovCliente ADD COLUMN Saft_RetornoAT_Cod int;
ALTER TABLE Log_MovCliente ADD COLUMN Saft_RetornoAT_Desc text COLLATE CI_AS;

ALTER TABLE MovProcessos ADD COLUMN Contribuinte nvarchar(20) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Pais nvarchar(3) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Estado_DataSys datetime;
ALTER TABLE MovProcessos ADD COLUMN Saft_Envio smallint DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN Saft_DataEnvio nvarchar(20) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Saft_RetornoAT_Cod int;
ALTER TABLE MovProcessos ADD COLUMN Saft_RetornoAT_Desc text COLLATE CI_AS;

-- One row per request answered by the tax authority (and per exchange that
-- failed, with the failure in Recebido). Enviado never holds a password: the
-- user token of the request is masked.
CREATE TABLE IF NOT EXISTS WebsAT_Log (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  DataSys datetime,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Enviado text COLLATE CI_AS,
  Recebido text COLLATE CI_AS
);
