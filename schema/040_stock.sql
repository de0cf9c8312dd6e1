-- Stock movements and balances: the movement lines (one row per document
-- line), the warehouses, the default locations of items, and the columns of
-- the items, VAT codes, movement types and company parameters that the line
-- writer, the stock-control rule and the internal barcodes read.
--
-- MovProduto has one column per input of the procedure MeteNoMovPro, named as
-- the input, plus the columns that later updates set (barcode, hour, state,
-- draft identifier and so on). Texts are at least as long as the inputs.

CREATE TABLE IF NOT EXISTS MovProduto (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Codigo nvarchar(15) COLLATE CI_AS,
  Descricao nvarchar(100) COLLATE CI_AS,
  Tipo nvarchar(10) COLLATE CI_AS,
  Numero nvarchar(10) COLLATE CI_AS,
  Ano nvarchar(4) COLLATE CI_AS,
  Data datetime,
  Preco money,
  QuantNormal money,
  QuantConvert decimal(19,10),
  Cubicagem1 money,
  Cubicagem2 money,
  Cubicagem3 money,
  QuantCubicagem money,
  IvaTabela nvarchar(5) COLLATE CI_AS,
  IvaTaxa money,
  ValorIva money,
  DescontoPer1 money,
  DescontoPer2 money,
  DescontoPer3 money,
  DescontoPerGeral money,
  ValDescontoGeral money,
  ValDesconto1 money,
  ValDesconto2 money,
  ValDesconto3 money,
  TotalDesconto money,
  ValDespesa money,
  DespesaPer money,
  ValorIliq money,
  PVPAplicado nvarchar(1) COLLATE CI_AS,
  PrecoAplicado money,
  PMCusto money,
  UPCompra money,
  UPCusto money,
  Portes money,
  Terceiro nvarchar(10) COLLATE CI_AS,
  CliFor nvarchar(1) COLLATE CI_AS,
  Unidade nvarchar(5) COLLATE CI_AS,
  Vendedor nvarchar(2) COLLATE CI_AS,
  ComissaoPer money,
  Armazem nvarchar(10) COLLATE CI_AS,
  ArmazemDest nvarchar(3) COLLATE CI_AS,
  AfectaCli nvarchar(2) COLLATE CI_AS,
  AfectaFor nvarchar(2) COLLATE CI_AS,
  AfectaStk nvarchar(2) COLLATE CI_AS,
  Caixa nvarchar(2) COLLATE CI_AS,
  Aplic nvarchar(2) COLLATE CI_AS,
  TipoEncomenda nvarchar(10) COLLATE CI_AS,
  NumEncomenda nvarchar(10) COLLATE CI_AS,
  RegiEncomenda decimal(18,0),
  TipoGuia nvarchar(10) COLLATE CI_AS,
  NumGuia nvarchar(10) COLLATE CI_AS,
  DataGuia datetime,
  Estacao nvarchar(1) COLLATE CI_AS,
  Sexo nvarchar(1) COLLATE CI_AS,
  Referencia nvarchar(20) COLLATE CI_AS,
  Modelo nvarchar(10) COLLATE CI_AS,
  Cor nvarchar(10) COLLATE CI_AS,
  Tamanho nvarchar(5) COLLATE CI_AS,
  Comprimento nvarchar(5) COLLATE CI_AS,
  Fornece nvarchar(10) COLLATE CI_AS,
  ObsLinha text COLLATE CI_AS,
  Chave nvarchar(62) COLLATE CI_AS,
  ContaContab nvarchar(20) COLLATE CI_AS,
  Fechado nvarchar(1) COLLATE CI_AS,
  ProdDiversos nvarchar(1) COLLATE CI_AS,
  Localizacao nvarchar(5) COLLATE CI_AS,
  OutUniCod nvarchar(3) COLLATE CI_AS,
  OutUniQuant money,
  ImpTrans nvarchar(1) COLLATE CI_AS,
  Cambio nvarchar(3) COLLATE CI_AS,
  ValCambio money,
  Sinal smallint,
  VendedorFixo nvarchar(2) COLLATE CI_AS,
  Utilizador nvarchar(2) COLLATE CI_AS,
  DataSys datetime,
  Lote nvarchar(10) COLLATE CI_AS,
  DataValidade nvarchar(10) COLLATE CI_AS,
  DataFabrico nvarchar(10) COLLATE CI_AS,
  Integrou nvarchar(1) COLLATE CI_AS,
  TaxaIRS money,
  IncidIRS money,
  ValorIRS money,
  NumControlo nvarchar(8) COLLATE CI_AS,
  Rotura nvarchar(4) COLLATE CI_AS,
  SelecFecha smallint,
  Ordem_EDI smallint,
  DataDevolucao nvarchar(10) COLLATE CI_AS,
  Identifica nvarchar(50) COLLATE CI_AS,
  Paletes money,
  Pecas money,
  Bonus smallint,
  DocPublicidade nvarchar(10) COLLATE CI_AS,
  DocAssinatura nvarchar(10) COLLATE CI_AS,
  NumOrdemPelvar nvarchar(5) COLLATE CI_AS,
  WKalvo nvarchar(1) COLLATE CI_AS,
  CalculoFacturaDesconto smallint,
  Promocao nvarchar(2) COLLATE CI_AS,
  ArmazemTemporario nvarchar(3) COLLATE CI_AS,
  ArmazemTemporario_QtyChecked money,
  Referencia_Troca nvarchar(20) COLLATE CI_AS,
  Armazem_PMCusto money,
  Armazem_UPCompra money,
  Armazem_UPCusto money,
  IvaCustos_Taxa money,
  IvaCustos_Valor money,
  MC_Arm_Perc money,
  MC_Arm_Valor money,
  MC_Farm_Perc money,
  MC_Farm_Valor money,
  MC_Farm_Fee money,
  MC_Farm_INF money,
  MC_Port1041 money,
  MC_PrecoBase money,
  MC_ValorMargem money,
  MC_Escalao nvarchar(2) COLLATE CI_AS,
  MC_PVP money,
  MC_PVPMax money,
  MC_PVA money,
  MC_IvaTaxaCompra money,
  DataDisposicao datetime,
  ChaveDevolucao nvarchar(50) COLLATE CI_AS,
  MargemPerc money,
  MargemVal money,
  NumeroGuiaInt nvarchar(10) COLLATE CI_AS,
  ProdutoCarregado nvarchar(15) COLLATE CI_AS,
  IdentificaRelacionado nvarchar(50) COLLATE CI_AS,
  FitoFarmaceutico_Aplicador text COLLATE CI_AS,
  -- set after the insert
  CodigoBarras nvarchar(50) COLLATE CI_AS,
  Hora nvarchar(8) COLLATE CI_AS,
  UPCustoFicha money,
  Estado nvarchar(1) COLLATE CI_AS,
  Estado_DataSys datetime,
  Estado_Motivo nvarchar(100) COLLATE CI_AS,
  Estado_Utilizador nvarchar(2) COLLATE CI_AS,
  DocID nvarchar(36) COLLATE CI_AS,
  WebSVar nvarchar(50) COLLATE CI_AS,
  GuiaRef nvarchar(50) COLLATE CI_AS
);

CREATE INDEX IF NOT EXISTS IX_MovProduto_Codigo ON MovProduto (Codigo, Armazem);
CREATE INDEX IF NOT EXISTS IX_MovProduto_Documento ON MovProduto (Tipo, Numero, Ano);
CREATE INDEX IF NOT EXISTS IX_MovProduto_CodigoBarras ON MovProduto (CodigoBarras);

CREATE TABLE IF NOT EXISTS Armazens (
  NumRegisto INTEGER PRIMARY KEY,
  Codigo nvarchar(3) COLLATE CI_AS NOT NULL,
  IgnoraCtrlExistencia smallint DEFAULT 0
);

CREATE TABLE IF NOT EXISTS ProdutosLocalizacoes (
  NumRegisto INTEGER PRIMARY KEY,
  Produto nvarchar(15) COLLATE CI_AS,
  Armazem nvarchar(3) COLLATE CI_AS,
  Localizacao nvarchar(5) COLLATE CI_AS
);

-- (The item's average cost, last prices and warehouse prices are added with
-- the price rules' columns.)
ALTER TABLE Produtos ADD COLUMN CtrlExistencia nvarchar(1) COLLATE CI_AS DEFAULT '0';
ALTER TABLE Produtos ADD COLUMN UltPrecoCompraCIva money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN DataUltCompra nvarchar(10) COLLATE CI_AS;
ALTER TABLE Produtos ADD COLUMN DiasDevolucao int DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN IvaTaxaCompra money DEFAULT 0;
ALTER TABLE Produtos ADD COLUMN ForneceExterno nvarchar(10) COLLATE CI_AS;

ALTER TABLE TabIva ADD COLUMN TaxaCustos money DEFAULT 0;


ALTER TABLE ParamGeral ADD COLUMN ControlaQuant nvarchar(1) COLLATE CI_AS DEFAULT '0';
ALTER TABLE ParamGeral ADD COLUMN ControlaQuant_Diversos smallint DEFAULT 0;
ALTER TABLE ParamGeral ADD COLUMN ControlaQuant_Servicos smallint DEFAULT 0;
ALTER TABLE ParamGeral ADD COLUMN ControlaQuant_Portes smallint DEFAULT 0;
