-- Posting of documents: the client-account header columns that the header
-- writer fills, the cash movements, the posting control records, the
-- transport data of every closed document, and the history of transport
-- lines holding every column of a document line.

ALTER TABLE MovCliente ADD COLUMN Deferencia nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN CodigoMorada nvarchar(3) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Vendedor nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN ComissaoPer money DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN Cobrador nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN IvaIntra1 money DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN IvaIntra2 money DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN IvaIntra3 money DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN IvaIntra4 money DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN ObservaExt text COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Integrou nvarchar(1) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN OutrosArm smallint DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN Expedicao nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Entregou smallint DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN NumeroTransfAuto nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN DataVencComb nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN ObsVencComb nvarchar(255) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN ValorVencComb money DEFAULT 0;
ALTER TABLE MovCliente ADD COLUMN DataJuro nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN DocPublicidade nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN DocAssinatura nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN NumDocPsico nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Caixa nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Estado_Motivo nvarchar(255) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Estado_Utilizador nvarchar(2) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN CAEEmpresa nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN Saft_MovementComments nvarchar(255) COLLATE CI_AS;
ALTER TABLE MovCliente ADD COLUMN FormulaCalcCambioB float;
ALTER TABLE MovCliente ADD COLUMN ObservaParaRecibo text COLLATE CI_AS;


ALTER TABLE Armazens ADD COLUMN Carga_Policia nvarchar(20) COLLATE CI_AS;
ALTER TABLE Armazens ADD COLUMN Carga_Rua nvarchar(100) COLLATE CI_AS;
ALTER TABLE Armazens ADD COLUMN Carga_Distrito nvarchar(50) COLLATE CI_AS;

ALTER TABLE PagaComo ADD COLUMN Reembolso smallint DEFAULT 0;

ALTER TABLE Clientes ADD COLUMN CondPag money DEFAULT 0;
ALTER TABLE Clientes ADD COLUMN Rua nvarchar(100) COLLATE CI_AS;
ALTER TABLE Clientes ADD COLUMN Policia nvarchar(20) COLLATE CI_AS;
ALTER TABLE Clientes ADD COLUMN Distrito nvarchar(50) COLLATE CI_AS;
ALTER TABLE Clientes ADD COLUMN Cobrador nvarchar(10) COLLATE CI_AS;

ALTER TABLE CorvelinWebS ADD COLUMN Payment nvarchar(3) COLLATE CI_AS;
ALTER TABLE CorvelinWebS ADD COLUMN PaymentAct smallint;



ALTER TABLE MovProduto ADD COLUMN NumOrdemGuias nvarchar(8) COLLATE CI_AS;
ALTER TABLE MovProduto ADD COLUMN QtyBase money DEFAULT 0;

CREATE TABLE IF NOT EXISTS MovCaixa (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Caixa nvarchar(10) COLLATE CI_AS,
  Data nvarchar(10) COLLATE CI_AS,
  Afecta nvarchar(2) COLLATE CI_AS,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  PagaComo nvarchar(10) COLLATE CI_AS,
  Armazem nvarchar(10) COLLATE CI_AS,
  Valor1 money DEFAULT 0, Valor2 money DEFAULT 0, Valor3 money DEFAULT 0, Valor4 money DEFAULT 0,
  Desconto1 money DEFAULT 0, Desconto2 money DEFAULT 0, Desconto3 money DEFAULT 0, Desconto4 money DEFAULT 0,
  ValIva1 money DEFAULT 0, ValIva2 money DEFAULT 0, ValIva3 money DEFAULT 0, ValIva4 money DEFAULT 0,
  TabIva1 nvarchar(5) COLLATE CI_AS, TabIva2 nvarchar(5) COLLATE CI_AS,
  TabIva3 nvarchar(5) COLLATE CI_AS, TabIva4 nvarchar(5) COLLATE CI_AS,
  TaxIva1 money DEFAULT 0, TaxIva2 money DEFAULT 0, TaxIva3 money DEFAULT 0, TaxIva4 money DEFAULT 0,
  ValorTotal money DEFAULT 0,
  IvaIntra1 money DEFAULT 0, IvaIntra2 money DEFAULT 0, IvaIntra3 money DEFAULT 0, IvaIntra4 money DEFAULT 0,
  Cambio nvarchar(5) COLLATE CI_AS,
  ValCambio money DEFAULT 0,
  Observa text COLLATE CI_AS,
  NomeEntidade nvarchar(100) COLLATE CI_AS,
  Integrou nvarchar(1) COLLATE CI_AS,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime,
  Estado nvarchar(1) COLLATE CI_AS,
  Estado_Motivo nvarchar(255) COLLATE CI_AS,
  Estado_DataSys datetime,
  Estado_Utilizador nvarchar(2) COLLATE CI_AS,
  Hora nvarchar(5) COLLATE CI_AS,
  IdentificaMovBanco nvarchar(50) COLLATE CI_AS
);
CREATE INDEX IF NOT EXISTS IX_MovCaixa_Doc ON MovCaixa (Tipo, Numero, Ano, PagaComo);

CREATE TABLE IF NOT EXISTS ConfigCC (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Conf text COLLATE CI_AS
);


ALTER TABLE HistoricoGuias ADD COLUMN QuantConvert decimal(19,10);
ALTER TABLE HistoricoGuias ADD COLUMN Cubicagem1 money;
ALTER TABLE HistoricoGuias ADD COLUMN Cubicagem2 money;
ALTER TABLE HistoricoGuias ADD COLUMN Cubicagem3 money;
ALTER TABLE HistoricoGuias ADD COLUMN QuantCubicagem money;
ALTER TABLE HistoricoGuias ADD COLUMN ValDespesa money;
ALTER TABLE HistoricoGuias ADD COLUMN DespesaPer money;
ALTER TABLE HistoricoGuias ADD COLUMN PVPAplicado nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN PMCusto money;
ALTER TABLE HistoricoGuias ADD COLUMN UPCompra money;
ALTER TABLE HistoricoGuias ADD COLUMN UPCusto money;
ALTER TABLE HistoricoGuias ADD COLUMN Portes money;
ALTER TABLE HistoricoGuias ADD COLUMN Vendedor nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN ComissaoPer money;
ALTER TABLE HistoricoGuias ADD COLUMN ArmazemDest nvarchar(3) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN AfectaCli nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN AfectaFor nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Caixa nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Aplic nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN RegiEncomenda decimal(18,0);
ALTER TABLE HistoricoGuias ADD COLUMN Estacao nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Sexo nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Referencia nvarchar(20) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Modelo nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Cor nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Tamanho nvarchar(5) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Comprimento nvarchar(5) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Fornece nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Chave nvarchar(62) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN ContaContab nvarchar(20) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Fechado nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN ProdDiversos nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Localizacao nvarchar(5) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN OutUniCod nvarchar(3) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN OutUniQuant money;
ALTER TABLE HistoricoGuias ADD COLUMN ImpTrans nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Cambio nvarchar(3) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN ValCambio money;
ALTER TABLE HistoricoGuias ADD COLUMN Sinal smallint;
ALTER TABLE HistoricoGuias ADD COLUMN VendedorFixo nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Utilizador nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN DataSys datetime;
ALTER TABLE HistoricoGuias ADD COLUMN Lote nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN DataValidade nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN DataFabrico nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Integrou nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN IncidIRS money;
ALTER TABLE HistoricoGuias ADD COLUMN NumControlo nvarchar(8) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Rotura nvarchar(4) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN SelecFecha smallint;
ALTER TABLE HistoricoGuias ADD COLUMN Ordem_EDI smallint;
ALTER TABLE HistoricoGuias ADD COLUMN DataDevolucao nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Paletes money;
ALTER TABLE HistoricoGuias ADD COLUMN Pecas money;
ALTER TABLE HistoricoGuias ADD COLUMN Bonus smallint;
ALTER TABLE HistoricoGuias ADD COLUMN DocPublicidade nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN DocAssinatura nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN NumOrdemPelvar nvarchar(5) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN WKalvo nvarchar(1) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN CalculoFacturaDesconto smallint;
ALTER TABLE HistoricoGuias ADD COLUMN Promocao nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN ArmazemTemporario nvarchar(3) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN ArmazemTemporario_QtyChecked money;
ALTER TABLE HistoricoGuias ADD COLUMN Referencia_Troca nvarchar(20) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Armazem_PMCusto money;
ALTER TABLE HistoricoGuias ADD COLUMN Armazem_UPCompra money;
ALTER TABLE HistoricoGuias ADD COLUMN Armazem_UPCusto money;
ALTER TABLE HistoricoGuias ADD COLUMN IvaCustos_Taxa money;
ALTER TABLE HistoricoGuias ADD COLUMN IvaCustos_Valor money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Arm_Perc money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Arm_Valor money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Farm_Perc money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Farm_Valor money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Farm_Fee money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Farm_INF money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Port1041 money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_PrecoBase money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_ValorMargem money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_Escalao nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN MC_PVP money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_PVPMax money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_PVA money;
ALTER TABLE HistoricoGuias ADD COLUMN MC_IvaTaxaCompra money;
ALTER TABLE HistoricoGuias ADD COLUMN MargemPerc money;
ALTER TABLE HistoricoGuias ADD COLUMN MargemVal money;
ALTER TABLE HistoricoGuias ADD COLUMN NumeroGuiaInt nvarchar(10) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN ProdutoCarregado nvarchar(15) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN FitoFarmaceutico_Aplicador TEXT COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN CodigoBarras nvarchar(50) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Hora nvarchar(8) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN UPCustoFicha money;
ALTER TABLE HistoricoGuias ADD COLUMN Estado_DataSys datetime;
ALTER TABLE HistoricoGuias ADD COLUMN Estado_Motivo nvarchar(100) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN Estado_Utilizador nvarchar(2) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN DocID nvarchar(36) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN WebSVar nvarchar(50) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN NumOrdemGuias nvarchar(8) COLLATE CI_AS;
ALTER TABLE HistoricoGuias ADD COLUMN QtyBase money DEFAULT 0;
ALTER TABLE HistoricoGuias ADD COLUMN Afecta nvarchar(2) COLLATE CI_AS;

ALTER TABLE Atribui ADD COLUMN Data0 nvarchar(10) COLLATE CI_AS;
ALTER TABLE Atribui ADD COLUMN Data1 nvarchar(10) COLLATE CI_AS;
ALTER TABLE Atribui ADD COLUMN DocManual smallint DEFAULT 0;
