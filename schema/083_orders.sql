-- Customer orders (header CliMovEnc, lines CliLinEnc), the columns the
-- working documents made from orders carry (MovProcessos, MovProcessosLinhas;
-- the registration and the QR code add the others they read too),
-- the one-row table whose row serialises order numbering and conversions,
-- and the company and reference columns they read.

CREATE TABLE IF NOT EXISTS CliMovEnc (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  NumEnc nvarchar(10) COLLATE CI_AS,
  Serie nvarchar(10) COLLATE CI_AS DEFAULT '',
  Tipo nvarchar(10) COLLATE CI_AS,
  Maquina nvarchar(20) COLLATE CI_AS DEFAULT '',
  CodCliente nvarchar(10) COLLATE CI_AS,
  Descricao nvarchar(100) COLLATE CI_AS,
  Deferencia nvarchar(50) COLLATE CI_AS,
  Morada nvarchar(100) COLLATE CI_AS,
  Local nvarchar(50) COLLATE CI_AS,
  CodPostal nvarchar(20) COLLATE CI_AS,
  Contribuinte nvarchar(20) COLLATE CI_AS,
  DataPedido nvarchar(10) COLLATE CI_AS,
  DataPrevista nvarchar(10) COLLATE CI_AS,
  Situacao nvarchar(1) COLLATE CI_AS DEFAULT '',
  Armazem nvarchar(10) COLLATE CI_AS,
  Observa text COLLATE CI_AS,
  NumEncCliente_EDI nvarchar(50) COLLATE CI_AS DEFAULT '',
  CodigoFornecedor_EDI nvarchar(50) COLLATE CI_AS DEFAULT '',
  EAN_Facturar_EDI nvarchar(50) COLLATE CI_AS DEFAULT '',
  Vendedor nvarchar(10) COLLATE CI_AS,
  Origem nvarchar(10) COLLATE CI_AS DEFAULT '',
  OrigemNumero nvarchar(10) COLLATE CI_AS DEFAULT '',
  OrigemData nvarchar(10) COLLATE CI_AS DEFAULT '',
  Utilizador nvarchar(20) COLLATE CI_AS,
  DataSys datetime,
  WebSVar text COLLATE CI_AS,
  RefInterna nvarchar(50) COLLATE CI_AS DEFAULT ''
);
-- One order per number.
CREATE UNIQUE INDEX IF NOT EXISTS UX_CliMovEnc_NumEnc ON CliMovEnc (NumEnc);

CREATE TABLE IF NOT EXISTS CliLinEnc (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  NumEnc nvarchar(10) COLLATE CI_AS,
  Armazem nvarchar(10) COLLATE CI_AS,
  NumOrdem nvarchar(6) COLLATE CI_AS,
  CodProduto nvarchar(15) COLLATE CI_AS,
  Descricao nvarchar(100) COLLATE CI_AS,
  PrecoVenda money DEFAULT 0,
  PrecoFixo nvarchar(1) COLLATE CI_AS,
  Upcusto money DEFAULT 0,
  PMC money DEFAULT 0,
  PrecoAplic money DEFAULT 0,
  Desc1 money DEFAULT 0,
  Desc2 money DEFAULT 0,
  Desc3 money DEFAULT 0,
  IvaTabVenda nvarchar(5) COLLATE CI_AS,
  IvaTaxaVenda money DEFAULT 0,
  IvaTabCompra nvarchar(5) COLLATE CI_AS,
  IvaTaxaCompra money DEFAULT 0,
  Quantidade money DEFAULT 0,
  TipoMov nvarchar(1) COLLATE CI_AS,
  DataMov nvarchar(10) COLLATE CI_AS,
  UnidadeVenda nvarchar(5) COLLATE CI_AS,
  Estacao nvarchar(10) COLLATE CI_AS,
  Sexo nvarchar(10) COLLATE CI_AS,
  Referencia nvarchar(30) COLLATE CI_AS,
  Modelo nvarchar(10) COLLATE CI_AS,
  Cor nvarchar(10) COLLATE CI_AS,
  Tamanho nvarchar(10) COLLATE CI_AS,
  Comprimento nvarchar(10) COLLATE CI_AS,
  Fornece nvarchar(10) COLLATE CI_AS,
  Chave text COLLATE CI_AS,
  NumEncFor nvarchar(10) COLLATE CI_AS DEFAULT '',
  Vendedor nvarchar(10) COLLATE CI_AS,
  ObsLinha text COLLATE CI_AS,
  QuantCubicagem money DEFAULT 0,
  Cubicagem1 money DEFAULT 0,
  Cubicagem2 money DEFAULT 0,
  Cubicagem3 money DEFAULT 0,
  QuantConvert money DEFAULT 0,
  Paletes money DEFAULT 0,
  Pecas money DEFAULT 0,
  DataParaEntrega nvarchar(10) COLLATE CI_AS,
  NumControlo nvarchar(50) COLLATE CI_AS DEFAULT '',
  Rotura nvarchar(1) COLLATE CI_AS DEFAULT '',
  Promocao nvarchar(100) COLLATE CI_AS,
  TipoFac nvarchar(10) COLLATE CI_AS DEFAULT '',
  NumRegi int DEFAULT 0,
  Forcada smallint DEFAULT 0,
  Ordem_EDI int DEFAULT 0,
  QuantidadeEmbalagem money DEFAULT 0,
  TipoEmbalagem nvarchar(10) COLLATE CI_AS DEFAULT '',
  Preco_EDI money DEFAULT 0,
  DescontoP1_EDI money DEFAULT 0,
  DescontoP2_EDI money DEFAULT 0,
  DescontoP3_EDI money DEFAULT 0,
  Estado_PDA smallint DEFAULT 0,
  OutUniCod nvarchar(5) COLLATE CI_AS DEFAULT '',
  OutUniQuant money DEFAULT 0,
  QtyPacks money DEFAULT 0,
  Departamento int DEFAULT 0,
  NumObra nvarchar(20) COLLATE CI_AS DEFAULT '',
  QtyBonus_WEB money DEFAULT 0,
  SelecFecha nvarchar(1) COLLATE CI_AS DEFAULT '',
  QuantidadeProcessar money DEFAULT 0,
  FornecedorForcado nvarchar(10) COLLATE CI_AS DEFAULT '',
  TotalIliquido money DEFAULT 0,
  TotalDesconto money DEFAULT 0,
  TotalIva money DEFAULT 0,
  MC_Arm_Perc money DEFAULT 0,
  MC_Arm_Valor money DEFAULT 0,
  MC_Farm_Perc money DEFAULT 0,
  MC_Farm_Valor money DEFAULT 0,
  MC_Farm_Fee money DEFAULT 0,
  MC_Farm_INF money DEFAULT 0,
  MC_Port1041 money DEFAULT 0,
  MC_ValorMargem money DEFAULT 0,
  MC_PrecoBase money DEFAULT 0,
  MC_Escalao money DEFAULT 0,
  MC_PVP money DEFAULT 0,
  OutrosImpostos money DEFAULT 0,
  OutrosImpostos_IVA money DEFAULT 0,
  OutrosImpostos_SemIVA money DEFAULT 0,
  Utilizador nvarchar(20) COLLATE CI_AS,
  DataSys datetime
);
CREATE INDEX IF NOT EXISTS IX_CliLinEnc_NumEnc ON CliLinEnc (NumEnc, NumOrdem);

-- Its one row is updated first by every conversion of an order (and every
-- drawing of an order number), so that they run one after the other.
CREATE TABLE IF NOT EXISTS LockMovProcessos (
  NumRegisto INTEGER PRIMARY KEY AUTOINCREMENT,
  Tmp int DEFAULT 0
);
INSERT INTO LockMovProcessos (Tmp) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM LockMovProcessos);

ALTER TABLE MovProcessos ADD COLUMN OrigemAuto nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN OrigemData nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Descricao nvarchar(100) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Morada nvarchar(100) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Localidade nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN CodPostal nvarchar(20) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Deferencia nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Vendedor nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN ObservaExt text COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Observa text COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN IncidIRS money DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN Adjudicado smallint DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN SujeitoPassivo smallint DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN MotivoRetencao nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN CAEEmpresa nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN CtrlTFS smallint DEFAULT 0;
ALTER TABLE MovProcessos ADD COLUMN Utilizador nvarchar(20) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Estado_Motivo nvarchar(250) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Estado_Utilizador nvarchar(20) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN VersaoApp nvarchar(20) COLLATE CI_AS;
ALTER TABLE MovProcessos ADD COLUMN Hash_Varno text COLLATE CI_AS;

ALTER TABLE MovProcessosLinhas ADD COLUMN Produto nvarchar(15) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN Descricao nvarchar(50) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN ValorIva money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN DescontoPer1 money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN DescontoPer2 money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN DescontoPer3 money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN ValDesconto1 money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN ValDesconto2 money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN ValDesconto3 money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN TaxaIRS money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN IncidIRS money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN ValorIRS money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN Unidade nvarchar(5) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN ObsLinha text COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN OrigemData nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN OrigemSeccao nvarchar(10) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN Referencias nvarchar(100) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN CampoAuxiliar1 nvarchar(100) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN CampoAuxiliar2 nvarchar(100) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN CampoAuxiliar3 nvarchar(100) COLLATE CI_AS;
ALTER TABLE MovProcessosLinhas ADD COLUMN ImpostoSujeitoIVA money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN ImpostoIVA money DEFAULT 0;
ALTER TABLE MovProcessosLinhas ADD COLUMN ImpostoNaoSujeitoIVA money DEFAULT 0;

ALTER TABLE TabTipoMov ADD COLUMN MotivoIseIVA nvarchar(3) COLLATE CI_AS DEFAULT '';
ALTER TABLE Produtos ADD COLUMN IvaTabCompra nvarchar(5) COLLATE CI_AS DEFAULT '';

-- The company's activity code and its own names of the seven reference
-- characteristics.
ALTER TABLE ParamGeral ADD COLUMN CAEEmpresa nvarchar(10) COLLATE CI_AS DEFAULT '';
ALTER TABLE ParamGeral ADD COLUMN NomeEstacao nvarchar(30) COLLATE CI_AS DEFAULT 'Estação';
ALTER TABLE ParamGeral ADD COLUMN NomeSexo nvarchar(30) COLLATE CI_AS DEFAULT 'Sexo';
ALTER TABLE ParamGeral ADD COLUMN NomeReferencia nvarchar(30) COLLATE CI_AS DEFAULT 'Referência';
ALTER TABLE ParamGeral ADD COLUMN NomeModelo nvarchar(30) COLLATE CI_AS DEFAULT 'Modelo';
ALTER TABLE ParamGeral ADD COLUMN NomeCor nvarchar(30) COLLATE CI_AS DEFAULT 'Cor';
ALTER TABLE ParamGeral ADD COLUMN NomeTamanho nvarchar(30) COLLATE CI_AS DEFAULT 'Tamanho';
ALTER TABLE ParamGeral ADD COLUMN NomeComprimento nvarchar(30) COLLATE CI_AS DEFAULT 'Comprimento';
