-- Communication of transport documents to the tax authority: the company's
-- settings, the movement-type flags, the answer on the document headers
-- (AT_Enviou, AT_RetError, AT_RetMsg, AtDocCodeID), the load address of a
-- warehouse, the columns of the default transport data and the log of the
-- authority's answers (DocTranspATRet).

ALTER TABLE ParamGeral ADD COLUMN Transp_ModoReporte smallint DEFAULT 0;
ALTER TABLE ParamGeral ADD COLUMN Transp_DesactivaEnvioTempoReal smallint DEFAULT 0;
ALTER TABLE ParamGeral ADD COLUMN Transp_WebSubUtilizador nvarchar(50) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN Transp_WebPassword nvarchar(255) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN Transp_WebTimeout int DEFAULT 5;
ALTER TABLE ParamGeral ADD COLUMN Transp_ActivaLog smallint DEFAULT 1;
ALTER TABLE ParamGeral ADD COLUMN CodPostEmpresa nvarchar(20) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN LocalidadeEmpresa nvarchar(50) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN PaisEmpresa nvarchar(3) COLLATE CI_AS;

ALTER TABLE TabTipoMov ADD COLUMN DocTranspEnviaAT smallint DEFAULT 0;
ALTER TABLE TabTipoMov ADD COLUMN DocContaTerc smallint DEFAULT 0;

ALTER TABLE MovCliente ADD COLUMN AT_Enviou smallint DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN AT_RetError int DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN AT_RetMsg text COLLATE CI_AS;
ALTER TABLE MovFornece ADD COLUMN AT_Enviou smallint DEFAULT 0;
ALTER TABLE MovFornece ADD COLUMN AT_RetError int DEFAULT 0;
ALTER TABLE MovFornece ADD COLUMN AT_RetMsg text COLLATE CI_AS;

ALTER TABLE Armazens ADD COLUMN Carga_Morada nvarchar(100) COLLATE CI_AS;
ALTER TABLE Armazens ADD COLUMN Carga_Localidade nvarchar(50) COLLATE CI_AS;
ALTER TABLE Armazens ADD COLUMN Carga_CodPostal nvarchar(20) COLLATE CI_AS;
ALTER TABLE Armazens ADD COLUMN Carga_Pais nvarchar(3) COLLATE CI_AS;

ALTER TABLE DadosTransporte ADD COLUMN Terceiro nvarchar(10) COLLATE CI_AS;
ALTER TABLE DadosTransporte ADD COLUMN CliFor nvarchar(1) COLLATE CI_AS;
ALTER TABLE DadosTransporte ADD COLUMN Saft_Afecta nvarchar(1) COLLATE CI_AS;

-- Postal codes with their locality, as the transport data read them.
CREATE VIEW IF NOT EXISTS v_TabPostal AS SELECT Codigo, Descricao FROM TabPostal;

-- One row per answer of the authority to a transport document.
CREATE TABLE IF NOT EXISTS DocTranspATRet (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  DataEnvio datetime,
  ReturnCode int,
  ReturnMessage text COLLATE CI_AS,
  ReturnText text COLLATE CI_AS
);
