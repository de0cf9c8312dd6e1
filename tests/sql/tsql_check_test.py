#!/usr/bin/env python3
"""Proves the T-SQL check (scripts/tsql_check.py) on a table of statements:
one statement for each SQLite-only form it must refuse, valid T-SQL that it
must pass, and stored-procedure calls against the procedure lists."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import tsql_check  # noqa: E402

CHECKER = tsql_check.make_checker()
# The grammar and forms alone, without the list of the ERP's columns (the
# statements below name columns of made-up or partial tables).
FORMS_CHECKER = tsql_check.make_checker(erp_columns=os.devnull)

# Each statement and a piece of the fault the check must report for it.
SQLITE_FORMS = [
    ("Select Codigo From Artigos Order By Codigo Limit 5", "Limit is SQLite's"),
    ("Select Codigo From Artigos Order By Codigo Limit 5 Offset 10", "Offset without Rows"),
    ("Select Codigo From Artigos Limit ?", "Limit is SQLite's"),
    ("Select Codigo || Descricao As Texto From Artigos", "|| joins texts"),
    ("Select IfNull(Descricao, '') As D From Artigos", "IfNull is SQLite's"),
    ("Insert Or Replace Into Artigos (Codigo) Values (?)", "Insert Or"),
    ("Insert Or Ignore Into Artigos (Codigo) Values (?)", "Insert Or"),
    ("Replace Into Artigos (Codigo) Values (?)", "Replace Into"),
    ("Insert Into Artigos (Codigo) Values (?) On Conflict (Codigo) Do Nothing", "On Conflict"),
    ("Insert Into Artigos (Codigo) Values (?) On Conflict Do Update Set Descricao = ?", "On Conflict"),
    ("Select strftime('%Y', Data) As Ano From MovProduto", "strftime() is SQLite's"),
    ("Select Codigo From MovProduto Where Data > datetime('now')", "datetime() is SQLite's"),
    ("Select Codigo From MovProduto Where Data = date('now')", "date() is SQLite's"),
    ("Select julianday(Data) As J From MovProduto", "julianday()"),
    ("Select rowid, Codigo From Artigos", "rowid is SQLite's"),
    ("Delete From Artigos Where _rowid_ = ?", "_rowid_ is SQLite's"),
    ("Create Table Notas (Id integer primary key autoincrement, Texto nvarchar(50))", "AutoIncrement"),
    ('Select Codigo From Artigos Where Descricao = "Caneta"', "double quotes make a name"),
    ('Update Artigos Set Descricao = "sem nome" Where Codigo = ?', "double quotes make a name"),
    ("Select Codigo From Artigos Where Inactivo == 0", "== is SQLite's"),
    ("Select Codigo From Artigos Where Inactivo = true", "no Boolean literals"),
    ("Select `Codigo` From Artigos", "back-quoted names"),
    ("Select Codigo From Artigos Where Codigo = ?1", "numbered or named markers"),
    ("Select Codigo From Artigos Where Codigo = :codigo", "numbered or named markers"),
    ("Select substr(Codigo, 2) As C From Artigos", "substr() is SQLite's"),
    ("Select length(Codigo) As L From Artigos", "length() is SQLite's"),
    ("Select instr(Codigo, 'A') As P From Artigos", "instr() is SQLite's"),
    ("Select group_concat(Codigo) As Todos From Artigos", "group_concat()"),
    ("Select total(Preco) As T From Artigos", "total() is SQLite's"),
    ("Select last_insert_rowid()", "last_insert_rowid()"),
    ("Select Codigo From Artigos Where Codigo Glob 'A*'", "Glob is SQLite's"),
    ("Select Cast(Preco As integer) % 2 As Par, Preco::int As P From Artigos", ":: casts"),
    ("Create Table If Not Exists Notas (Id int)", "If Not Exists is SQLite's"),
    ("Select Top ? Codigo From Artigos", "only in parentheses"),
    ("Select Codigo = ? As Igual From Artigos", "a comparison is not a value"),
    ("Update Artigos Set Inactivo = Preco > 0", "a comparison is not a value"),
    ("Select Codigo From Artigos Order By Preco > 0", "a comparison is not a value"),
    ("Select Codigo From Artigos Where Inactivo", "wants a condition here"),
    ("Select Codigo From Artigos Where Preco > 0 And (Inactivo Or Codigo = ?)", "Where Inactivo: SQL Server wants"),
    ("Select a.Codigo From Artigos a Inner Join MovProduto m On m.Codigo = a.Codigo And m.Fechado",
     "On m.Fechado"),
    ("Select Case When Inactivo Then 'S' Else 'N' End As Estado From Artigos", "When Inactivo"),
    ("Select Codigo From MovProduto Group By Codigo Having Count(*)", "Having COUNT(*)"),
    ("Select Codigo, Tipo, Max(Data) As Ultima From MovProduto Group By Codigo", "Tipo is neither grouped"),
    ("Select Codigo, Max(Data) As Ultima From MovProduto", "Codigo is neither grouped"),
    ("Select QuantNormal * Preco As Valor From MovProduto Where Valor > ?", "Valor is a select-list alias"),
    ("Select Left(Data, 7) As Mes, Count(*) As N From MovProduto Group By Mes", "Mes is a select-list alias"),
    ("Select Concat(Codigo) As C From Artigos", "Concat() is given 1 argument"),
    ("Select Substring(Codigo, 2) As C From Artigos", "Substring() is given 2 arguments"),
    ("Select IsNull(Descricao) As D From Artigos", "IsNull() is given 1 argument"),
    ("Select NoSuchFunction(Codigo) As X From Artigos", "not a SQL Server function"),
    ("Select Tipo From MovCliente Where Hash_Varno = ?", "Hash_Varno is a text/ntext/image column"),
    ("Select m.Tipo From MovCliente m Where m.Numero = ? And m.QRCode <> ''", "QRCode is a text/ntext/image"),
    ("Select Codigo From Produtos Order By Observa", "Observa: a text/ntext/image column cannot be sorted"),
    ("Select ObsLinha, Count(*) As N From MovProduto Group By ObsLinha", "cannot be sorted or grouped"),
    ("Select Distinct Codigo, ObsLinha From MovProduto", "cannot be selected as Distinct"),
    ("Select Codigo From Artigos; Delete From Artigos", "2 statements in one text"),
    ("Select @@IDENTITY", "@@IDENTITY answers the session's last identity"),
    ("Select @@Identity As Id", "@@IDENTITY answers the session's last identity"),
    ("Insert Into Artigos (Codigo) Values (?);Select @@IDENTITY", "@@IDENTITY answers"),
    ("Select Scope_Identity()", "Scope_Identity() outside the insert's batch"),
    ("Update Artigos Set Descricao = ? Where Codigo = ?;Select Scope_Identity()", "follows an insert"),
    ("Insert Into Artigos (Codigo) Values (?);Select Scope_Identity();Select 1", "Scope_Identity() outside"),
    ("Insert Into Artigos (Codigo) Values ('A' || ?);Select Scope_Identity()", "|| joins texts"),
    ("Select Codigo From Where", "not T-SQL"),
    ("Select Codigo From Artigos Where Descricao = 'sem fim", "unterminated"),
]

# Valid T-SQL as the library writes it: no fault.
VALID = [
    "Select Top 1 Codigo, Descricao From Artigos With (NoLock) Where Codigo = ?",
    "Select Top (?) Codigo From Artigos Order By Codigo Desc",
    "Select Concat(Codigo, ' - ', Descricao) As Texto From Artigos Where Descricao Like ?",
    "Select IsNull(Sum(QuantNormal), 0) As Total From MovProduto With (NoLock) Where Codigo = ? And Ano = ?",
    "Select Cast(Preco As nvarchar(20)) As P, Left(Codigo, 3) As L, Right(Codigo, 2) As R From Artigos",
    "Insert Into [Artigos] ([Codigo],[Descricao]) Values (?,?)",
    "Update [Artigos] Set [Descricao]=? Where [Codigo]=?",
    "Delete From Artigos Where Codigo In (Select Codigo From MovProduto Where Ano = ?)",
    "Select Case When Inactivo = 1 Then 'S' Else 'N' End As Estado From Artigos",
    "Select Count(*) As Total From Artigos As a Inner Join MovProduto m On m.Codigo = a.Codigo",
    "Select Codigo From Artigos Where Exists (Select 1 From MovProduto Where MovProduto.Codigo = Artigos.Codigo)",
    "Select Codigo From Artigos Order By Codigo Offset 10 Rows Fetch Next 5 Rows Only",
    "Insert Into Artigos (Codigo, Descricao) Values (?, ?);Select Scope_Identity()",
    "Insert Into HistoricoGuias (CODIGO,[HASH],[LOCAL]) Select CODIGO,[HASH],[LOCAL] From MovProduto Where "
    "NumRegisto=?;Select Scope_Identity()",
    "Select GetDate() As Agora",
    "Select Codigo As \"Código do artigo\" From Artigos",
    "Select \"Codigo\" From Artigos",
    "Select CharIndex('-', Codigo) As P, Len(Codigo) As N, Replace(Codigo, '-', '') As C From Artigos",
    "Select Year(Data) As A, Month(Data) As M, Day(Data) As D From MovProduto Where Data Between ? And ?",
    "Select Round(Preco, 2) As P, Abs(Preco) As A, Upper(Codigo) As U From Artigos",
    "Select Codigo From Artigos Where Descricao = N'Caneta' -- a comment with Limit and ||",
    "Select Codigo From Artigos Where Descricao = 'Limit || IfNull rowid \"x\" =='",
    "Select DateAdd(day, -1, GetDate()) As Ontem",
    "Select Codigo From Artigos Where Codigo Like ? Escape '\\'",
    "Select IIf(Preco > 0, 1, 0) As Positivo From Artigos",
    "Select dbo.MinhaFuncao(Codigo) As X From Artigos",
    "Select Codigo, Count(*) As N From MovProduto Group By Codigo Having Count(*) > ?",
    "Select Tipo From MovCliente Where Hash_Varno Is Not Null And QRCode Like ? And Observa Is Null",
    "Select Tipo, Hash_Varno From MovCliente Where Cast(Hash_Varno As nvarchar(max)) = ?",
    "Update MovCliente Set Hash_Varno = ?, QRCode = ? Where Tipo = ? And Numero = ?",
    "Select Distinct Codigo, Cast(ObsLinha As nvarchar(max)) As Obs From MovProduto",
    "Select Codigo, Max(Data) As Ultima, Count(*) As N, Sum(QuantNormal * Preco) As Valor From MovProduto "
    "Group By Codigo Order By Valor Desc",
    "Select m.Codigo, Left(m.Data, 7) As Mes, Count(*) As N From MovProduto m Group By m.Codigo, Left(m.Data, 7)",
    "Select Codigo, Row_Number() Over (Order By Data) As N From MovProduto",
    "Select Codigo As Tipo From MovProduto Where Tipo = ?",
    "With Ultimos (Codigo, Data) As (Select Codigo, Max(Data) From MovProduto Group By Codigo) "
    "Select Codigo From Ultimos Where Data > ?",
    "Select Codigo, (Select Max(Data) From MovCliente c Where c.Tipo = m.Tipo) As U From MovProduto m",
]


def call(*params):
    return [{"name": n, "type": t, "direction": d, "size": s} for n, t, d, s in params]


RET = ("RETURN_VALUE", "adInteger", "adParamReturnValue", 0)
EX = ("@Existencia", "adCurrency", "adParamInputOutput", 0)
PRO = ("@Produto", "adVarWChar", "adParamInput", 15)
ARM = ("@Armazem", "adVarWChar", "adParamInput", 3)


class SqliteFormsAreRefused(unittest.TestCase):
    def test_each_form(self):
        for statement, fault in SQLITE_FORMS:
            with self.subTest(statement=statement):
                faults = CHECKER.check_sql(statement)
                self.assertTrue(any(fault in f for f in faults), "%r gave %r" % (statement, faults))


class ValidTsqlPasses(unittest.TestCase):
    def test_each_statement(self):
        for statement in VALID:
            with self.subTest(statement=statement):
                self.assertEqual(FORMS_CHECKER.check_sql(statement), [])

    def test_allow_list_kinds(self):
        # "grammar" sets aside the grammar's refusal, never a SQLite-only form.
        checker = tsql_check.Checker({}, {"Insert Into [T] Default Values": ("grammar", "valid T-SQL"),
                                          "Select a || b From T Limit 1": ("grammar", "not a reason")}, set())
        self.assertEqual(checker.check_sql("Insert  Into [T]\nDefault Values"), [])
        self.assertTrue(any("Limit" in f for f in checker.check_sql("Select a || b From T Limit 1")))
        self.assertTrue(tsql_check.Checker({}, {}, set()).check_sql("Insert Into [T] Default Values"))
        # "on-purpose" sets aside the whole statement.
        checker = tsql_check.Checker({}, {"Select From Where": ("on-purpose", "error path")}, set())
        self.assertEqual(checker.check_sql("Select From Where"), [])

    def test_allow_list_file_is_well_formed(self):
        allow = tsql_check.load_allow(tsql_check.DEFAULT_ALLOW)
        self.assertTrue(all(kind in tsql_check.ALLOW_KINDS and reason for kind, reason in allow.values()))


class ProcedureCalls(unittest.TestCase):
    def test_as_declared(self):
        self.assertEqual(CHECKER.check_procedure("SaldoProduto_ProArm", call(RET, PRO, ARM, EX)), [])

    def test_faults(self):
        cases = [
            ("SaldoProduto_ProArm", call(RET, ARM, PRO, EX), "bound as @Armazem"),
            ("SaldoProduto_ProArm", call(RET, PRO, EX), "type adCurrency, declared adVarWChar"),
            ("SaldoProduto_ProArm", call(RET, PRO, ("@Armazem", "adVarWChar", "adParamInput", 5), EX),
             "size 5, declared 3"),
            ("SaldoProduto_ProArm", call(RET, PRO, ARM, ("@Existencia", "adCurrency", "adParamOutput", 0)),
             "direction adParamOutput"),
            ("SaldoProduto_ProArm", call(PRO, ARM, EX), "return value RETURN_VALUE is not bound"),
            ("SaldoProduto_Pro", call(RET, PRO, ARM, EX), "arguments for the 2"),
            ("SaldoProduto_ProArmLoc", call(RET, PRO, ARM), "@Localizacao"),
            ("SaldoProdutoX", call(RET, PRO), "no parameter list"),
        ]
        for name, params, fault in cases:
            with self.subTest(name=name, fault=fault):
                faults = CHECKER.check_procedure(name, params)
                self.assertTrue(any(fault in f for f in faults), "%r gave %r" % (fault, faults))

    def test_optional_parameters_may_be_left_out(self):
        self.assertEqual(CHECKER.check_procedure(
            "sp_columns", call(("@table_name", "adVarWChar", "adParamInput", 384))), [])

    def test_every_list_is_well_formed(self):
        for name, known in tsql_check.load_procedures(tsql_check.DEFAULT_PROCEDURES).items():
            if name.startswith("_"):
                continue
            with self.subTest(procedure=name):
                params = known["parameters"]
                self.assertTrue(all({"name", "type", "direction"} <= set(p) for p in params))
                returns = [i for i, p in enumerate(params) if p["direction"] == "adParamReturnValue"]
                self.assertIn(returns, ([], [0]))
                optional = [bool(p.get("optional")) for p in params if p["direction"] != "adParamReturnValue"]
                self.assertEqual(optional, sorted(optional), "optional parameters come last")
        self.assertEqual(len(tsql_check.load_procedures(tsql_check.DEFAULT_PROCEDURES)["MeteNoMovPro"]
                             ["parameters"]), 128)

    def test_text_calls(self):
        self.assertEqual(CHECKER.check_sql("sp_columns @table_name = 'LinRec',@COLUMN_NAME='NumRegisto'"), [])
        faults = CHECKER.check_sql("Exec sp_columns @tabela = 'LinRec'")
        self.assertTrue(any("declares no parameter @tabela" in f for f in faults), faults)


class ErpColumns(unittest.TestCase):
    """Columns named in the desktop ERP's tables are held to the list of its
    tables and columns."""
    ERP = {"MOVPROCESSOSLINHAS": {"NUMREGISTO", "TIPO", "NUMERO", "ANO", "PRODUTO", "QUANTIDADE"},
           "PRODUTOS": {"NUMREGISTO", "CODIGO", "DESCRICAO"}}

    def checker(self):
        return tsql_check.Checker({}, {}, set(), erp_columns=self.ERP)

    def test_a_column_the_table_lacks_is_refused(self):
        for statement in [
            "Select Codigo From MovProcessosLinhas With (NoLock) Where Tipo = ?",
            "Select MovProcessosLinhas.Codigo From MovProcessosLinhas",
            "Select L.Produto From MovProcessosLinhas As L Where L.Codigo = ?",
            "Select Count(NumRegisto) From MovProcessosLinhas Where Codigo = ?",
            "Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Codigo) Values (?, ?, ?, ?)",
            "Update MovProcessosLinhas Set Codigo = ? Where NumRegisto = ?",
            "Delete From MovProcessosLinhas Where Codigo = ?",
            "Select Codigo From Produtos Where Exists (Select 1 From MovProcessosLinhas L Where L.Codigo = "
            "Produtos.Codigo)",
            "Select P.Descricao From Produtos P Inner Join MovProcessosLinhas L On P.Codigo = L.Codigo",
            "Select Top 1 Codigo As Codigo From MovProcessosLinhas Where Codigo >= ? Order By Codigo Desc",
        ]:
            with self.subTest(statement=statement):
                faults = self.checker().check_sql(statement)
                self.assertTrue(any("MOVPROCESSOSLINHAS" in f and "Codigo" in f for f in faults),
                                "%r gave %r" % (statement, faults))

    def test_listed_columns_and_other_tables_pass(self):
        for statement in [
            "Select Produto, Quantidade From MovProcessosLinhas With (NoLock) Where Tipo = ? And Numero = ?",
            "Select Codigo From Produtos Inner Join MovProcessosLinhas On MovProcessosLinhas.Produto = "
            "Produtos.Codigo Where MovProcessosLinhas.Tipo = ?",
            "Select Serie, Ultimo From WcvNumerosEmitidos Where Serie = ?",
            "Select Codigo From MovProcessosLinhas Inner Join WcvNumerosEmitidos On Serie = Tipo",
            "Select X.Codigo From (Select Produto As Codigo From MovProcessosLinhas) As X",
            "Select Produto As Item From MovProcessosLinhas Union All Select Codigo From Produtos Order By Item",
            "Insert Into MovProcessosLinhas (Tipo, Numero, Ano, Produto) Values (?, ?, ?, ?)",
            "Update Produtos Set Descricao = ? Where Codigo = ?",
        ]:
            with self.subTest(statement=statement):
                self.assertEqual(self.checker().check_sql(statement), [])

    def test_schema_columns_are_held_to_the_list(self):
        faults = tsql_check.schema_erp_faults({"PRODUTOS": {"CODIGO", "DESCRICAO", "EXTRA"}, "OWN": {"X"}},
                                              self.ERP)
        self.assertEqual(len(faults), 1)
        self.assertIn("PRODUTOS.EXTRA", faults[0])

    def test_the_list_and_our_schema_agree(self):
        erp = tsql_check.load_erp_columns()
        self.assertIn("MOVPROCESSOSLINHAS", erp)
        self.assertIn("PRODUTO", erp["MOVPROCESSOSLINHAS"])
        self.assertNotIn("CODIGO", erp["MOVPROCESSOSLINHAS"])
        self.assertNotIn("WCVNUMEROSEMITIDOS", erp)
        self.assertEqual(tsql_check.schema_erp_faults(tsql_check.schema_columns()[0], erp), [])

    def test_a_malformed_list_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "cols.tsv")
            for text in ["Produtos\n", "Produtos Codigo\n", "Produtos\tCodigo\nProdutos\tDescricao\n"]:
                with open(path, "w", encoding="utf-8") as fh:
                    fh.write(text)
                with self.subTest(text=text), self.assertRaises(SystemExit):
                    tsql_check.load_erp_columns(path)


class WholeRecord(unittest.TestCase):
    def run_check(self, records):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "record.jsonl")
            with open(path, "w", encoding="utf-8") as fh:
                for r in records:
                    fh.write(json.dumps(r) + "\n")
            return subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "tsql_check.py"), path],
                                  capture_output=True, text=True)

    def test_a_fault_fails_the_run_and_is_listed(self):
        r = self.run_check([{"sql": "Select Codigo From Artigos"}, {"sql": "Select a From T Limit 1"},
                            {"procedure": "SaldoProduto_Pro", "parameters": call(RET, PRO, EX)}])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("FAULT Select a From T Limit 1", r.stdout)
        self.assertIn("2 statements and 1 procedure calls checked, 1 with faults", r.stdout)

    def test_the_suites_own_statements_do_not_fail_the_run(self):
        r = self.run_check([{"sql": "Create Table X (Id integer primary key autoincrement)",
                             "from": "tests/frame/some_test.cpp:12"},
                            {"sql": "Select a From T Limit 1", "from": "tests/a_test.cpp:3"},
                            {"sql": "Select a From T Limit 1", "from": "src/frame/x.cpp:9"}])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("sent from src/frame/x.cpp:9, tests/a_test.cpp:3", r.stdout)
        self.assertIn("note: 1 statements of the test suite's own", r.stdout)

    def test_sending_lines_are_read_from_the_source_tree(self):
        self.assertEqual(tsql_check.source_line(os.path.join(ROOT, "tests", "a_test.cpp") + ":3"),
                         "tests/a_test.cpp:3")
        self.assertEqual(tsql_check.source_line("../../tests/a_test.cpp:3"), "tests/a_test.cpp:3")
        self.assertEqual(tsql_check.source_line("src/x.cpp:9"), "src/x.cpp:9")

    def test_a_record_with_nothing_to_check_fails(self):
        # An empty record, one of blank lines only, and a missing one.
        for records in ([], [None]):
            with tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "record.jsonl")
                with open(path, "w", encoding="utf-8") as fh:
                    fh.write("".join("\n" for _ in records))
                r = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "tsql_check.py"), path],
                                   capture_output=True, text=True)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn("nothing to check", r.stdout)
        with tempfile.TemporaryDirectory() as d:
            r = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "tsql_check.py"),
                                os.path.join(d, "absent.jsonl")], capture_output=True, text=True)
            self.assertEqual(r.returncode, 1, r.stdout)
            self.assertIn("does not exist", r.stdout)

    def test_a_clean_record_passes(self):
        r = self.run_check([{"sql": "Select Codigo From Artigos Where Codigo = ?"},
                            {"procedure": "SaldoProduto_Pro", "parameters": call(RET, PRO, EX)}])
        self.assertEqual(r.returncode, 0, r.stdout)



# Statements that add up the movement lines' quantities, and statements that
# read them without adding them up.
LINE_SUMS = [
    # The location read that once summed the lines itself on every back end.
    "Select 'M' As Origem, Codigo, Localizacao, Null As Ordem, Sum(Case When IsNull(Estado, '') <> 'A' And "
    "AfectaStk In ('E+', 'S-') Then QuantNormal When IsNull(Estado, '') <> 'A' And AfectaStk In ('S+', 'E-') "
    "Then -QuantNormal Else 0 End) As Existencia From MovProduto With (NoLock) Where Codigo In (?) And Armazem = ? "
    "Group By Codigo, Localizacao",
    "Select Sum(MovProduto.QuantNormal) As Q From MovProduto Where Codigo = ?",
    "Select Sum([QuantNormal]) As Q From [MovProduto] Where Codigo = ?",
    # A sum over a derived table of the lines.
    "Select IsNull((Select Sum(M.Q) From (Select QuantNormal As Q From MovProduto Where Codigo = ?) As M), 0) As S",
]
NOT_LINE_SUMS = [
    "Select Codigo, QuantNormal From MovProduto Where Codigo = ?",
    "Select Sum(Preco) As P, Max(QuantNormal) As Q From MovProduto Where Codigo = ?",
    "Select Sum(Quantidade) As Existencia From MovProdutoSaldos Where Anulada = 0 And Codigo = ?",
    "Select Sum(QuantNormal) As Q From OutraTabela Where Codigo = ?",
]


class MovementLineSums(unittest.TestCase):
    def test_the_statements_that_add_up_lines_are_told(self):
        for sql in LINE_SUMS:
            self.assertTrue(tsql_check.movproduto_sum(tsql_check.lex(sql)), sql)
        for sql in NOT_LINE_SUMS:
            self.assertFalse(tsql_check.movproduto_sum(tsql_check.lex(sql)), sql)

    def test_only_the_named_files_may_send_them(self):
        sums = {"src/items/produtos.cpp": "the stock rule"}
        for sql in LINE_SUMS:
            faults = tsql_check.sum_faults(sql, {"src/stock/location.cpp:120"}, sums)
            self.assertEqual(len(faults), 1, sql)
            self.assertIn("adds up MovProduto quantities (sent from src/stock/location.cpp)", faults[0])
            self.assertEqual(tsql_check.sum_faults(sql, {"src/items/produtos.cpp:119"}, sums), [], sql)
            # The test suite's own statements are not the library's.
            self.assertEqual(tsql_check.sum_faults(sql, {"tests/stock/a_test.cpp:3"}, sums), [], sql)
            # Named for one sender, not for another that sends it too.
            self.assertEqual(len(tsql_check.sum_faults(sql, {"src/items/produtos.cpp:119",
                                                              "src/docs/x.cpp:3"}, sums)), 1, sql)
        for sql in NOT_LINE_SUMS:
            self.assertEqual(tsql_check.sum_faults(sql, {"src/stock/location.cpp:120"}, sums), [], sql)

    def test_the_whole_run_fails_on_one(self):
        r = WholeRecord().run_check([{"sql": LINE_SUMS[0], "from": "src/stock/location.cpp:120"}])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("adds up MovProduto quantities", r.stdout)

    def test_the_list_is_well_formed(self):
        sums = tsql_check.load_sums(tsql_check.DEFAULT_SUMS)
        self.assertTrue(sums)
        for f in sums:
            self.assertTrue(os.path.isfile(os.path.join(ROOT, f)), f)


if __name__ == "__main__":
    unittest.main(verbosity=1)
