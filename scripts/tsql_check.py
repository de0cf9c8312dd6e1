#!/usr/bin/env python3
"""Checks recorded database statements as SQL Server would receive them.

The test build records every distinct statement text and stored-procedure
call that the data layer sends (WCORVELIN_STATEMENT_LOG, one JSON object a
line: {"sql": text, "from": line} or {"procedure": name, "parameters": [...],
"from": line}), before the embedded SQLite back end rewrites anything; "from"
is the source line that sent it. This script proves each of them fit for SQL
Server:

- the text holds none of SQLite's own forms (Limit/Offset, ||, IfNull,
  Insert Or, On Conflict, strftime/datetime(), rowid, AutoIncrement,
  double-quoted text, ==, ...) nor a function SQL Server does not have, and
  the functions it calls get as many arguments as SQL Server takes;
- the text, its "?" markers read as SQL Server's parameters @P1, @P2, ...,
  parses as one T-SQL statement with sqlglot's T-SQL dialect (Debian's
  python3-sqlglot); where that grammar is wrong about valid T-SQL, the
  allow-list (tests/sql/tsql_allow.tsv) names the statement and the reason;
- a comparison is not used as a value nor a value as a condition (SQL
  Server has no Boolean values); no text, ntext or image column of the
  schema is compared, sorted, grouped or selected as Distinct (SQL Server
  takes them only with Is Null and Like); every column of an aggregating
  select is grouped or aggregated; no select-list alias is used outside
  Order By;
- a new row's identity is read in the insert's own batch: the one text of
  two statements the layer sends is "<insert>;Select Scope_Identity()"
  (Connection::insertIdentity); @@IDENTITY (the last identity of the
  session in any scope, a trigger's row included) and Scope_Identity() in
  a batch of its own (always Null there) are refused;
- each stored-procedure call binds the parameters that the procedure
  declares (tests/sql/procedures.json): names, order, types, sizes,
  directions and the return value;
- no statement adds up the quantities of the movement lines (a Sum over
  MovProduto's QuantNormal): on SQL Server a stock balance is the answer of
  the ERP's own procedures (the SaldoProduto family), called as they are;
  the embedded database's own forms of them read its kept balances. The few
  sums that a method's own rule makes on both back ends are named, by the
  source file that sends them and why, in tests/sql/movproduto_sums.tsv.

- every column a statement names in a table of the desktop ERP is one of
  that table's columns in the list of the ERP's tables and columns
  (schema/erp_columns.tsv); a qualified column, an unqualified one read
  from ERP tables only, and the columns of an insert are held to it. The
  schema files themselves carry no other column of those tables.

Statements sent only from the test suite's own code (tests/) are checked
too, but their faults are only noted: they never reach SQL Server.

Usage: tsql_check.py RECORD [--procedures FILE] [--allow FILE] [--sums FILE] [--verbose]
Exit status 0 when every record passes, 1 otherwise (each fault is listed
with the source lines that sent it), 2 when sqlglot is missing.
"""

import argparse
import json
import os
import re
import sys
from dataclasses import dataclass

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DEFAULT_PROCEDURES = os.path.join(ROOT, "tests", "sql", "procedures.json")
DEFAULT_ALLOW = os.path.join(ROOT, "tests", "sql", "tsql_allow.tsv")
DEFAULT_SUMS = os.path.join(ROOT, "tests", "sql", "movproduto_sums.tsv")
DEFAULT_ERP_COLUMNS = os.path.join(ROOT, "schema", "erp_columns.tsv")
SCHEMA_DIR = os.path.join(ROOT, "schema")


# ---------------------------------------------------------------------------
# Tokens
# ---------------------------------------------------------------------------

@dataclass
class Token:
    kind: str   # word, string, dquote, bracket, backtick, param, var, number, op
    text: str   # as written
    start: int
    end: int

    @property
    def upper(self):
        return self.text.upper() if self.kind == "word" else None


class LexError(Exception):
    pass


TWO_CHAR_OPS = ("||", "==", "<>", "!=", "<=", ">=", "!<", "!>", "::", "+=", "-=", "*=", "/=", "<<", ">>")


def lex(text):
    """T-SQL tokens of `text` (comments dropped)."""
    tokens = []
    i, n = 0, len(text)

    def quoted(close, kind, start, body):
        j = body
        while True:
            k = text.find(close, j)
            if k < 0:
                raise LexError("unterminated %s starting at offset %d" % (kind, start))
            if text.startswith(close * 2, k):
                j = k + 2
                continue
            return Token(kind, text[start:k + 1], start, k + 1)

    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif text.startswith("--", i):
            k = text.find("\n", i)
            i = n if k < 0 else k + 1
        elif text.startswith("/*", i):
            k = text.find("*/", i + 2)
            if k < 0:
                raise LexError("unterminated comment")
            i = k + 2
        elif c in "Nn" and text.startswith("'", i + 1):
            tokens.append(quoted("'", "string", i, i + 2))
            i = tokens[-1].end
        elif c == "'":
            tokens.append(quoted("'", "string", i, i + 1))
            i = tokens[-1].end
        elif c == '"':
            tokens.append(quoted('"', "dquote", i, i + 1))
            i = tokens[-1].end
        elif c == "[":
            tokens.append(quoted("]", "bracket", i, i + 1))
            i = tokens[-1].end
        elif c == "`":
            tokens.append(quoted("`", "backtick", i, i + 1))
            i = tokens[-1].end
        elif c == "?":
            j = i + 1
            while j < n and text[j].isdigit():
                j += 1
            tokens.append(Token("param", text[i:j], i, j))
            i = j
        elif c in ":$" and i + 1 < n and (text[i + 1].isalpha() or text[i + 1] == "_"):
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            tokens.append(Token("param", text[i:j], i, j))
            i = j
        elif c == "@":
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] in "_@#$"):
                j += 1
            tokens.append(Token("var", text[i:j], i, j))
            i = j
        elif c.isalpha() or c in "_#":
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] in "_#$@"):
                j += 1
            tokens.append(Token("word", text[i:j], i, j))
            i = j
        elif c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            m = re.compile(r"0x[0-9A-Fa-f]*|(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?").match(text, i)
            tokens.append(Token("number", m.group(0), i, m.end()))
            i = m.end()
        else:
            op = text[i:i + 2] if text[i:i + 2] in TWO_CHAR_OPS else c
            tokens.append(Token("op", op, i, i + len(op)))
            i += len(op)
    return tokens


def is_word(tok, *words):
    return tok is not None and tok.kind == "word" and tok.upper in words


def is_op(tok, op):
    return tok is not None and tok.kind == "op" and tok.text == op


def at(tokens, i):
    return tokens[i] if 0 <= i < len(tokens) else None


def close_paren(tokens, i):
    """Index of the ")" that closes the "(" at `i` (len(tokens) when none)."""
    depth = 0
    for j in range(i, len(tokens)):
        if is_op(tokens[j], "("):
            depth += 1
        elif is_op(tokens[j], ")"):
            depth -= 1
            if depth == 0:
                return j
    return len(tokens)


def argument_count(tokens, i):
    """Arguments of the call whose "(" is at `i`."""
    end = close_paren(tokens, i)
    if end == i + 1:
        return 0
    depth, count = 0, 1
    for j in range(i + 1, end):
        if is_op(tokens[j], "("):
            depth += 1
        elif is_op(tokens[j], ")"):
            depth -= 1
        elif depth == 0 and is_op(tokens[j], ","):
            count += 1
    return count


# ---------------------------------------------------------------------------
# SQL Server's functions
# ---------------------------------------------------------------------------

# Built-in functions of SQL Server (2012 and later) with the number of
# arguments each takes: (least, most), most None for no limit.
TSQL_FUNCTIONS = {
    # aggregates and windows
    "AVG": (1, 1), "CHECKSUM_AGG": (1, 1), "COUNT": (1, 1), "COUNT_BIG": (1, 1), "GROUPING": (1, 1),
    "GROUPING_ID": (1, None), "MAX": (1, 1), "MIN": (1, 1), "STDEV": (1, 1), "STDEVP": (1, 1),
    "STRING_AGG": (2, 2), "SUM": (1, 1), "VAR": (1, 1), "VARP": (1, 1), "ROW_NUMBER": (0, 0), "RANK": (0, 0),
    "DENSE_RANK": (0, 0), "NTILE": (1, 1), "LAG": (1, 3), "LEAD": (1, 3), "FIRST_VALUE": (1, 1),
    "LAST_VALUE": (1, 1), "PERCENT_RANK": (0, 0), "CUME_DIST": (0, 0),
    # texts
    "ASCII": (1, 1), "CHAR": (1, 1), "CHARINDEX": (2, 3), "CONCAT": (2, 254), "CONCAT_WS": (3, 254),
    "DIFFERENCE": (2, 2), "FORMAT": (2, 3), "LEFT": (2, 2), "LEN": (1, 1), "LOWER": (1, 1), "LTRIM": (1, 2),
    "NCHAR": (1, 1), "PATINDEX": (2, 2), "QUOTENAME": (1, 2), "REPLACE": (3, 3), "REPLICATE": (2, 2),
    "REVERSE": (1, 1), "RIGHT": (2, 2), "RTRIM": (1, 2), "SOUNDEX": (1, 1), "SPACE": (1, 1), "STR": (1, 3),
    "STRING_ESCAPE": (2, 2), "STRING_SPLIT": (2, 3), "STUFF": (4, 4), "SUBSTRING": (3, 3), "TRANSLATE": (3, 3),
    "TRIM": (1, 1), "UNICODE": (1, 1), "UPPER": (1, 1),
    # numbers
    "ABS": (1, 1), "ACOS": (1, 1), "ASIN": (1, 1), "ATAN": (1, 1), "ATN2": (2, 2), "CEILING": (1, 1),
    "COS": (1, 1), "COT": (1, 1), "DEGREES": (1, 1), "EXP": (1, 1), "FLOOR": (1, 1), "LOG": (1, 2),
    "LOG10": (1, 1), "PI": (0, 0), "POWER": (2, 2), "RADIANS": (1, 1), "RAND": (0, 1), "ROUND": (2, 3),
    "SIGN": (1, 1), "SIN": (1, 1), "SQRT": (1, 1), "SQUARE": (1, 1), "TAN": (1, 1),
    # dates
    "DATEADD": (3, 3), "DATEDIFF": (3, 3), "DATEDIFF_BIG": (3, 3), "DATEFROMPARTS": (3, 3),
    "DATENAME": (2, 2), "DATEPART": (2, 2), "DATETIME2FROMPARTS": (8, 8), "DATETIMEFROMPARTS": (7, 7),
    "DAY": (1, 1), "EOMONTH": (1, 2), "GETDATE": (0, 0), "GETUTCDATE": (0, 0), "ISDATE": (1, 1),
    "MONTH": (1, 1), "SMALLDATETIMEFROMPARTS": (5, 5), "SWITCHOFFSET": (2, 2), "SYSDATETIME": (0, 0),
    "SYSDATETIMEOFFSET": (0, 0), "SYSUTCDATETIME": (0, 0), "TIMEFROMPARTS": (5, 5),
    "TODATETIMEOFFSET": (2, 2), "YEAR": (1, 1),
    # conversions and logic
    "CAST": (1, 1), "CONVERT": (2, 3), "PARSE": (1, 1), "TRY_CAST": (1, 1), "TRY_CONVERT": (2, 3),
    "TRY_PARSE": (1, 1), "CHOOSE": (2, None), "IIF": (3, 3), "COALESCE": (2, None), "NULLIF": (2, 2),
    "ISNULL": (2, 2), "ISNUMERIC": (1, 1),
    # system
    "NEWID": (0, 0), "NEWSEQUENTIALID": (0, 0), "SCOPE_IDENTITY": (0, 0), "IDENT_CURRENT": (1, 1),
    "OBJECT_ID": (1, 2), "OBJECT_NAME": (1, 2), "COL_LENGTH": (2, 2), "COL_NAME": (2, 2),
    "COLUMNPROPERTY": (3, 3), "OBJECTPROPERTY": (2, 2), "DATALENGTH": (1, 1), "DB_NAME": (0, 1),
    "DB_ID": (0, 1), "SUSER_SNAME": (0, 1), "USER_NAME": (0, 1), "HOST_NAME": (0, 0), "APP_NAME": (0, 0),
    "ERROR_MESSAGE": (0, 0), "ERROR_NUMBER": (0, 0), "HASHBYTES": (2, 2), "CHECKSUM": (1, None),
    "BINARY_CHECKSUM": (1, None), "SERVERPROPERTY": (1, 1), "JSON_VALUE": (2, 2), "JSON_QUERY": (1, 2),
    "ISJSON": (1, 1), "OPENJSON": (1, 2), "IDENTITY": (1, 3),
}

# SQLite's own functions, named with what to write instead.
SQLITE_FUNCTIONS = {
    "IFNULL": "IfNull is SQLite's: write IsNull(a, b)",
    "STRFTIME": "strftime() is SQLite's date function: use Year/Month/Day, DateAdd, Cast or bound dates",
    "DATETIME": "datetime() is SQLite's date function: use GetDate() or bound dates",
    "DATE": "date() is SQLite's date function: use Cast(x As date) or bound dates",
    "TIME": "time() is SQLite's date function: use Cast(x As time)",
    "JULIANDAY": "julianday() is SQLite's date function: use DateDiff",
    "UNIXEPOCH": "unixepoch() is SQLite's date function: use DateDiff",
    "SUBSTR": "substr() is SQLite's: write Substring(x, start, length)",
    "LENGTH": "length() is SQLite's: write Len() (or DataLength())",
    "INSTR": "instr() is SQLite's: write CharIndex(what, where)",
    "GROUP_CONCAT": "group_concat() is SQLite's",
    "PRINTF": "printf() is SQLite's: use Concat/Cast",
    "RANDOM": "random() is SQLite's: use Rand() or NewId()",
    "TOTAL": "total() is SQLite's: use IsNull(Sum(x), 0)",
    "TYPEOF": "typeof() is SQLite's",
    "LAST_INSERT_ROWID": "last_insert_rowid() is SQLite's: use Scope_Identity() or @@Identity",
    "CHANGES": "changes() is SQLite's: use @@RowCount",
    "HEX": "hex() is SQLite's: use Convert(varchar, x, 2)",
    "ZEROBLOB": "zeroblob() is SQLite's",
    "GLOB": "glob() is SQLite's: use Like",
}

# Words that may stand before "(" without being a function call.
NOT_FUNCTIONS = {
    "IN", "VALUES", "EXISTS", "OVER", "ON", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "WHERE", "SELECT",
    "FROM", "JOIN", "ALL", "ANY", "SOME", "KEY", "UNIQUE", "CHECK", "DEFAULT", "REFERENCES", "WITH", "AS",
    "IS", "LIKE", "BETWEEN", "CASE", "END", "SET", "TOP", "INTO", "TABLE", "USING", "OUTPUT", "UNION",
    "EXCEPT", "INTERSECT", "RETURN", "IF", "WHILE", "BY", "HAVING", "GROUP", "ORDER", "DISTINCT", "PRIMARY",
    "INDEX", "INCLUDE", "CONSTRAINT", "FOREIGN", "NULL", "EXEC", "EXECUTE", "PARTITION", "PIVOT", "UNPIVOT",
    "APPLY", "OPTION", "CROSS", "OUTER", "INNER", "UPDATE", "DELETE", "INSERT", "MERGE", "MATCHED",
    "CONTAINS", "FREETEXT", "ESCAPE", "WITHIN", "PERCENT", "TIES", "ROWS", "FETCH", "NEXT", "ONLY", "OFFSET",
    "DECLARE", "BEGIN", "COMMIT", "ROLLBACK", "TRANSACTION", "TRAN", "PROCEDURE", "PROC", "VIEW", "FUNCTION",
    "TRIGGER", "ALTER", "CREATE", "DROP", "ADD", "COLUMN", "GO", "NOLOCK", "READPAST", "UPDLOCK", "ROWLOCK",
    "HOLDLOCK", "TABLOCK", "TABLOCKX", "XLOCK", "PAGLOCK", "NOWAIT", "READUNCOMMITTED", "READCOMMITTED",
    "REPEATABLEREAD", "SERIALIZABLE", "ASC", "DESC",
}


# ---------------------------------------------------------------------------
# Names of the schema: a double-quoted token is a name only when it is one
# ---------------------------------------------------------------------------

def schema_names(folder=SCHEMA_DIR):
    names = set()
    if not os.path.isdir(folder):
        return names
    for f in sorted(os.listdir(folder)):
        if not f.endswith(".sql"):
            continue
        with open(os.path.join(folder, f), encoding="utf-8") as fh:
            try:
                toks = lex(fh.read())
            except LexError:
                continue
        for t in toks:
            if t.kind == "word":
                names.add(t.text.upper())
            elif t.kind in ("bracket", "dquote"):
                names.add(t.text[1:-1].upper())
    return names


def schema_columns(folder=SCHEMA_DIR):
    """({TABLE: {COLUMN}} of every column, the same of the text, ntext and
    image columns), upper case, from the schema files run into an in-memory
    SQLite database."""
    import sqlite3
    con = sqlite3.connect(":memory:")

    def ci_as(a, b):
        a, b = a.rstrip().lower(), b.rstrip().lower()
        return (a > b) - (a < b)

    con.create_collation("CI_AS", ci_as)
    if os.path.isdir(folder):
        for f in sorted(os.listdir(folder)):
            if f.endswith(".sql"):
                with open(os.path.join(folder, f), encoding="utf-8") as fh:
                    try:
                        con.executescript(fh.read())
                    except sqlite3.Error:
                        pass  # what ran before the failing statement still counts
    every, long = {}, {}
    for (table,) in con.execute("Select name From sqlite_master Where type In ('table', 'view')").fetchall():
        every.setdefault(table.upper(), set())
        for row in con.execute("Select name, type From pragma_table_info(?)", (table,)):
            every[table.upper()].add(row[0].upper())
            if (row[1] or "").split("(")[0].strip().lower() in ("text", "ntext", "image"):
                long.setdefault(table.upper(), set()).add(row[0].upper())
    con.close()
    return every, long


# ---------------------------------------------------------------------------
# The checks of one statement text
# ---------------------------------------------------------------------------

def sqlite_forms(tokens, known_names):
    """Faults of SQLite-only forms and functions SQL Server lacks."""
    faults = []
    words_here = {t.text.upper() for t in tokens if t.kind == "word"}
    words_here |= {t.text[1:-1].upper() for t in tokens if t.kind == "bracket"}
    for i, t in enumerate(tokens):
        prev, nxt = at(tokens, i - 1), at(tokens, i + 1)
        if t.kind == "op":
            if t.text == "||":
                faults.append("|| joins texts on SQLite only: write Concat(a, b)")
            elif t.text == "==":
                faults.append("== is SQLite's: write =")
            elif t.text == "::":
                faults.append(":: casts are not T-SQL: write Cast(x As type)")
        elif t.kind == "backtick":
            faults.append("`%s`: back-quoted names are not T-SQL: write [name]" % t.text[1:-1])
        elif t.kind == "param" and t.text != "?":
            faults.append("%s: numbered or named markers are SQLite's: bind with ? in order" % t.text)
        elif t.kind == "dquote":
            body = t.text[1:-1].replace('""', '"')
            as_name = (is_word(prev, "AS") or is_op(prev, ".") or is_op(nxt, ".")
                       or body.upper() in known_names or body.upper() in words_here)
            if not as_name:
                faults.append('"%s": double quotes make a name on SQL Server, not a text: write \'%s\''
                              % (body, body.replace("'", "''")))
        elif t.kind == "word":
            u = t.upper
            if u == "LIMIT":
                faults.append("Limit is SQLite's: write Top n (or Top (?)) after Select")
            elif u == "OFFSET":
                rest = tokens[i + 1:i + 8]
                if not any(is_word(r, "ROW", "ROWS") for r in rest):
                    faults.append("Offset without Rows (SQLite's Limit/Offset): write Offset n Rows Fetch Next m Rows Only")
            elif u == "INSERT" and is_word(nxt, "OR"):
                faults.append("Insert Or ... is SQLite's: check for the row and Update or Insert")
            elif u == "REPLACE" and i == 0:
                faults.append("Replace Into is SQLite's: check for the row and Update or Insert")
            elif u == "ON" and is_word(nxt, "CONFLICT"):
                faults.append("On Conflict is SQLite's: check for the row and Update or Insert")
            elif u in ("ROWID", "_ROWID_", "OID") and not is_op(nxt, "("):
                faults.append("%s is SQLite's hidden row number: use the table's key column" % t.text)
            elif u == "AUTOINCREMENT":
                faults.append("AutoIncrement is SQLite's: write Identity(1,1)")
            elif u in ("TRUE", "FALSE") and not is_op(prev, "."):
                faults.append("%s: T-SQL has no Boolean literals: write 1 or 0" % t.text)
            elif u in ("GLOB", "REGEXP", "PRAGMA", "VACUUM", "ATTACH"):
                faults.append("%s is SQLite's" % t.text)
            elif u == "IF" and is_word(nxt, "NOT") and is_word(at(tokens, i + 2), "EXISTS") and \
                    any(is_word(x, "CREATE") for x in tokens[:i]):
                faults.append("Create ... If Not Exists is SQLite's")
            elif u == "TOP" and nxt is not None and nxt.kind in ("param", "var"):
                faults.append("Top %s: SQL Server takes a parameter only in parentheses: write Top (?)" % nxt.text)
            elif is_op(nxt, "(") and u not in NOT_FUNCTIONS and not is_op(prev, "."):
                # A function call, unless the word names a table (Into T (...),
                # Table T (...)) or a type (As nvarchar(20), a column's type).
                if is_word(prev, "INTO", "TABLE", "AS", "INDEX", "ON", "VIEW", "UPDATE", "FROM", "JOIN",
                           "PROCEDURE", "PROC", "FUNCTION", "EXEC", "EXECUTE", "REFERENCES", "WITH"):
                    continue
                if prev is not None and prev.kind == "var":
                    continue  # Declare @x nvarchar(20): a type
                if is_word(prev, "EXISTS") and is_word(at(tokens, i - 2), "NOT") and \
                        is_word(at(tokens, i - 3), "IF"):
                    continue  # Create Table If Not Exists T (...): refused above
                if prev is not None and prev.kind in ("word", "bracket", "dquote") and prev.upper not in (
                        "SELECT", "WHERE", "AND", "OR", "NOT", "WHEN", "THEN", "ELSE", "ON", "BY", "SET",
                        "HAVING", "RETURN", "DISTINCT", "CASE", "IN", "IS", "LIKE", "BETWEEN", "EXISTS", "ALL",
                        "VALUES", "TOP", "PERCENT", "ESCAPE"):
                    continue  # a column's type in a definition
                if u in SQLITE_FUNCTIONS and SQLITE_FUNCTIONS[u]:
                    faults.append(SQLITE_FUNCTIONS[u])
                elif u not in TSQL_FUNCTIONS:
                    faults.append("%s() is not a SQL Server function (a user function is called as dbo.%s())"
                                  % (t.text, t.text))
                else:
                    least, most = TSQL_FUNCTIONS[u]
                    n = argument_count(tokens, i + 1)
                    if n < least or (most is not None and n > most):
                        want = str(least) if least == most else (
                            "%d or more" % least if most is None else "%d to %d" % (least, most))
                        faults.append("%s() is given %d argument%s: SQL Server takes %s"
                                      % (t.text, n, "" if n == 1 else "s", want))
    return faults


def with_server_parameters(text, tokens):
    """The text with its ? markers as SQL Server's @P1, @P2, ... and the
    same text with those of Top (?) as numbers (sqlglot 10 does not take a
    variable there)."""
    out, grammar, last, k = [], [], 0, 0
    for i, t in enumerate(tokens):
        if t.kind == "param" and t.text == "?":
            k += 1
            out.append(text[last:t.start] + "@P%d" % k)
            in_top = is_op(at(tokens, i - 1), "(") and is_word(at(tokens, i - 2), "TOP")
            grammar.append(text[last:t.start] + ("1" if in_top else "@P%d" % k))
            last = t.end
    out.append(text[last:])
    grammar.append(text[last:])
    return "".join(out), "".join(grammar)


def boolean_values(tree):
    """Comparisons used as values: in a select list, an Update's value, an
    argument of a function other than IIf, or an Order By item."""
    from sqlglot import exp
    faults = []
    conditions = (exp.Predicate, exp.Connector, exp.Not)

    def unalias(e):
        return e.this if isinstance(e, exp.Alias) else e

    for select in tree.find_all(exp.Select):
        for e in select.expressions:
            if isinstance(unalias(e), conditions):
                faults.append("%s: a comparison is not a value on SQL Server: write Case When ... Then 1 Else 0 End"
                              % unalias(e).sql("tsql"))
    for update in tree.find_all(exp.Update):
        for e in update.expressions:
            if isinstance(e, exp.EQ) and isinstance(e.expression, conditions):
                faults.append("%s: a comparison is not a value on SQL Server: write Case When ... Then 1 Else 0 End"
                              % e.sql("tsql"))
    for order in tree.find_all(exp.Ordered):
        if isinstance(order.this, conditions):
            faults.append("Order By %s: a comparison is not a value on SQL Server" % order.this.sql("tsql"))
    return faults


def bare_conditions(tree):
    """Values where SQL Server wants a condition (Where Activo, On ... And
    U.c, Case When Activo): SQLite takes any value as true or false, SQL
    Server refuses "an expression of non-boolean type"."""
    from sqlglot import exp

    def is_condition(n):
        if isinstance(n, exp.Paren):
            return is_condition(n.this)
        if isinstance(n, exp.Connector):
            return is_condition(n.this) and is_condition(n.expression)
        if isinstance(n, exp.Not):
            return is_condition(n.this)
        if isinstance(n, exp.Anonymous):
            return n.name.upper() in ("CONTAINS", "FREETEXT")
        if type(n).__name__ == "Escape":  # Like ... Escape '\'
            return is_condition(n.this)
        return isinstance(n, exp.Predicate)

    def parts(n):
        """The operands of And/Or/Not/parentheses that are not conditions."""
        if isinstance(n, exp.Paren):
            return parts(n.this)
        if isinstance(n, exp.Connector):
            return parts(n.this) + parts(n.expression)
        if isinstance(n, exp.Not):
            return parts(n.this)
        return [] if is_condition(n) else [n]

    places = [(w.this, "Where") for w in tree.find_all(exp.Where)]
    places += [(h.this, "Having") for h in tree.find_all(exp.Having)]
    places += [(j.args["on"], "On") for j in tree.find_all(exp.Join) if j.args.get("on") is not None]
    places += [(i.this, "When") for i in tree.find_all(exp.If)]
    faults = []
    for cond, where in places:
        for bare in parts(cond):
            faults.append("%s %s: SQL Server wants a condition here, not a value (write %s <> 0)"
                          % (where, bare.sql("tsql"), bare.sql("tsql")))
    return faults


def own_columns(node, select):
    """Columns of `node` that belong to `select` itself (not to a subquery)."""
    from sqlglot import exp
    return [c for c in node.find_all(exp.Column) if c.find_ancestor(exp.Select) is select]


def grouping_faults(tree):
    """Select-list columns neither grouped nor aggregated in an aggregating
    select: SQLite takes one row's value, SQL Server refuses the statement."""
    from sqlglot import exp
    faults = []
    for select in tree.find_all(exp.Select):
        group = select.args.get("group")
        aggregates = [a for a in select.find_all(exp.AggFunc)
                      if a.find_ancestor(exp.Select) is select and a.find_ancestor(exp.Window) is None]
        if group is None and not aggregates:
            continue
        grouped = {e.sql("tsql").upper() for e in group.expressions} if group is not None else set()
        grouped_names = {e.name.upper() for e in group.expressions if isinstance(e, exp.Column)} \
            if group is not None else set()
        for projection in select.expressions:
            e = projection.this if isinstance(projection, exp.Alias) else projection
            if e.sql("tsql").upper() in grouped or isinstance(e, exp.Star):
                continue
            for col in own_columns(e, select):
                if col.find_ancestor(exp.AggFunc) is not None or col.find_ancestor(exp.Window) is not None:
                    continue
                if col.sql("tsql").upper() in grouped or col.name.upper() in grouped_names:
                    continue
                faults.append("%s is neither grouped nor aggregated: SQL Server refuses it (add it to Group By "
                              "or aggregate it)" % col.sql("tsql"))
    return faults


def alias_references(tree, all_cols):
    """Select-list aliases used in Where, Group By or Having: SQLite resolves
    them, SQL Server knows them only in Order By."""
    from sqlglot import exp
    faults = []
    for select in tree.find_all(exp.Select):
        aliases = {p.alias.upper() for p in select.expressions if isinstance(p, exp.Alias)}
        if not aliases:
            continue
        tables = [t.name.upper() for t in select.find_all(exp.Table) if t.find_ancestor(exp.Select) is select]
        if not tables or any(t not in all_cols for t in tables):
            continue  # a table the schema does not know: its columns cannot be told from aliases
        columns = set().union(*(all_cols[t] for t in tables))
        for key in ("where", "group", "having"):
            clause = select.args.get(key)
            if clause is None:
                continue
            for col in own_columns(clause, select):
                name = col.name.upper()
                if not col.table and name in aliases and name not in columns:
                    faults.append("%s is a select-list alias: SQL Server knows those only in Order By (repeat "
                                  "the expression)" % col.name)
    return faults


def long_text_comparisons(tree, long_cols):
    """text, ntext and image columns compared, sorted or grouped: SQL Server
    refuses them (only Is Null and Like take them)."""
    from sqlglot import exp
    if not long_cols:
        return []
    tables = {}  # alias or name -> table
    for t in tree.find_all(exp.Table):
        tables[t.alias_or_name.upper()] = t.name.upper()
        tables[t.name.upper()] = t.name.upper()

    def is_long(col):
        if not isinstance(col, exp.Column):
            return False
        name, qualifier = col.name.upper(), col.table.upper()
        if qualifier:
            return name in long_cols.get(tables.get(qualifier, qualifier), set())
        return any(name in long_cols.get(t, set()) for t in set(tables.values()))

    faults = []
    compared = (exp.EQ, exp.NEQ, exp.GT, exp.GTE, exp.LT, exp.LTE, exp.In, exp.Between)
    for node in tree.find_all(*compared):
        if isinstance(node.parent, exp.Update) and node.arg_key == "expressions":
            continue  # Set column = value: an assignment
        for side in (node.this, node.args.get("expression")):
            if is_long(side):
                faults.append("%s: %s is a text/ntext/image column: SQL Server compares it only with Is Null "
                              "and Like (Cast it to nvarchar(max) to compare)" % (node.sql("tsql"), side.name))
    for select in tree.find_all(exp.Select):
        if select.args.get("distinct"):
            for projection in select.expressions:
                e = projection.this if isinstance(projection, exp.Alias) else projection
                if is_long(e):
                    faults.append("Distinct %s: a text/ntext/image column cannot be selected as Distinct on SQL "
                                  "Server (Cast it to nvarchar(max))" % e.name)
    for clause in list(tree.find_all(exp.Order)) + list(tree.find_all(exp.Group)):
        for item in clause.expressions:
            target = item.this if isinstance(item, exp.Ordered) else item
            if is_long(target):
                faults.append("%s: a text/ntext/image column cannot be sorted or grouped on SQL Server"
                              % target.name)
    return faults


# ---------------------------------------------------------------------------
# Columns of the ERP's tables
# ---------------------------------------------------------------------------

def load_erp_columns(path=DEFAULT_ERP_COLUMNS):
    """{TABLE: {COLUMN}} (upper case) of the list of the ERP's tables and
    columns: the table, a tab and its columns separated by spaces, one table
    a line; # comments."""
    tables = {}
    if not os.path.exists(path):
        return tables
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 2 or not parts[0].strip() or not parts[1].split():
                raise SystemExit("%s:%d: a table, a tab and its columns separated by spaces" % (path, n))
            table = parts[0].strip().upper()
            if table in tables:
                raise SystemExit("%s:%d: table %s listed twice" % (path, n, parts[0].strip()))
            tables[table] = {c.upper() for c in parts[1].split()}
    return tables


def _scope_kinds():
    from sqlglot import exp
    return (exp.Select, exp.Update, exp.Delete, exp.Insert)


def _scope_of(node):
    kinds = _scope_kinds()
    p = node.parent
    while p is not None and not isinstance(p, kinds):
        p = p.parent
    return p


def erp_column_faults(tree, erp):
    """Columns named in an ERP table (schema/erp_columns.tsv) that the list
    does not give that table."""
    from sqlglot import exp
    if not erp or tree is None:
        return []
    kinds = _scope_kinds()
    scopes = [tree] if isinstance(tree, kinds) else []
    scopes += [n for n in tree.find_all(*kinds) if n is not tree]
    tables_of, derived_of, aliases_of = {}, {}, {}
    every_alias = {}
    for sc in scopes:
        tables_of[id(sc)], derived_of[id(sc)], aliases_of[id(sc)] = {}, False, set()
    for t in tree.find_all(exp.Table):
        sc = _scope_of(t)
        if sc is None or id(sc) not in tables_of:
            continue
        name = t.name.upper()
        tables_of[id(sc)][t.alias_or_name.upper()] = name
        every_alias.setdefault(t.alias_or_name.upper(), name)
    for sq in tree.find_all(exp.Subquery):
        sc = _scope_of(sq)
        if sc is not None and id(sc) in derived_of and sq.alias:
            derived_of[id(sc)] = True
            every_alias.setdefault(sq.alias.upper(), None)
    for cte in tree.find_all(exp.CTE):
        every_alias[cte.alias.upper()] = None
    for sc in scopes:
        if isinstance(sc, exp.Select):
            aliases_of[id(sc)] = {e.alias.upper() for e in sc.expressions if isinstance(e, exp.Alias)}

    all_aliases = set().union(*aliases_of.values()) if aliases_of else set()
    has_union = tree.find(exp.Union) is not None
    faults = []

    def fault(table, column):
        msg = "%s.%s: the ERP's table %s has no column %s (schema/erp_columns.tsv lists its columns)" % (
            table, column, table, column)
        if msg not in faults:
            faults.append(msg)

    for col in tree.find_all(exp.Column):
        if isinstance(col.this, exp.Star):
            continue
        name = col.name.upper()
        if name.startswith("@"):
            continue  # a parameter (@P1) or variable
        if col.find_ancestor(exp.Order) is not None and not col.table and (has_union or name in all_aliases):
            continue  # Order By names the output columns of a union or select
        sc = _scope_of(col)
        if sc is None or id(sc) not in tables_of:
            continue
        if col.table:
            q = col.table.upper()
            table = tables_of[id(sc)].get(q)
            if table is None:
                # a correlated reference to an enclosing scope, or a derived table
                table = every_alias.get(q)
            if table in erp and name not in erp[table]:
                fault(table, col.name)
            continue
        # Unqualified: held only when every table it could come from, in its
        # own scope and the enclosing ones, is an ERP table without it.
        chain, p = [], sc
        while p is not None:
            if id(p) in tables_of:
                chain.append(p)
            p = _scope_of(p)
        candidates, open_ended = set(), False
        for s_ in chain:
            if derived_of[id(s_)]:
                open_ended = True
            candidates |= set(tables_of[id(s_)].values())
        if open_ended or not candidates or any(t not in erp for t in candidates):
            continue
        if not any(name in erp[t] for t in candidates):
            fault("/".join(sorted(candidates)), col.name)
    for ins in tree.find_all(exp.Insert):
        target = ins.this
        if isinstance(target, exp.Schema) and isinstance(target.this, exp.Table):
            table = target.this.name.upper()
            if table in erp:
                for ident in target.expressions:
                    cname = ident.name if hasattr(ident, "name") else str(ident)
                    if cname.upper() not in erp[table]:
                        fault(table, cname)
    return faults


def schema_erp_faults(every, erp):
    """Columns the schema files give an ERP table that the list does not."""
    faults = []
    for table in sorted(erp):
        for column in sorted(every.get(table, set()) - erp[table]):
            faults.append("schema: %s.%s is not a column of the ERP's table (schema/erp_columns.tsv)" % (table, column))
    return faults


IDENTITY_TAIL = ("op", ";"), ("word", "SELECT"), ("word", "SCOPE_IDENTITY"), ("op", "("), ("op", ")")


def identity_batch(tokens, text):
    """(faults, tokens, text): an insert followed by ";Select
    Scope_Identity()" (the batch that reads the new row's identity in the
    insert's scope) is checked as its insert alone; @@IDENTITY and a
    Scope_Identity() anywhere else are faults."""
    faults = []
    for t in tokens:
        if t.kind == "var" and t.text.upper() == "@@IDENTITY":
            faults.append("@@IDENTITY answers the session's last identity in any scope (a trigger's row): read "
                          "the new row's identity in its insert's batch (Connection::insertIdentity)")
    tail = tokens[-len(IDENTITY_TAIL):]
    is_batch = len(tokens) > len(IDENTITY_TAIL) and all(
        t.kind == kind and (t.upper == word if kind == "word" else t.text == word)
        for t, (kind, word) in zip(tail, IDENTITY_TAIL))
    if is_batch:
        tokens = tokens[:-len(IDENTITY_TAIL)]
        text = text[:tail[0].start]
        if not is_word(tokens[0], "INSERT"):
            faults.append("Select Scope_Identity() follows an insert in its batch, not a %s" % tokens[0].text)
    if any(is_word(t, "SCOPE_IDENTITY") for t in tokens):
        faults.append("Scope_Identity() outside the insert's batch is Null: read the new row's identity with "
                      "Connection::insertIdentity")
    return faults, tokens, text


def parse_tsql(text):
    """(tree, None) or (None, the grammar's complaint)."""
    import sqlglot
    from sqlglot.errors import ErrorLevel
    try:
        trees = [t for t in sqlglot.parse(text, read="tsql", error_level=ErrorLevel.RAISE) if t is not None]
    except Exception as e:  # sqlglot raises ParseError and TokenError
        return None, str(e).splitlines()[0]
    if len(trees) != 1:
        return None, "%d statements in one text: the layer sends one statement a call" % len(trees)
    return trees[0], None


def normalise(text):
    return " ".join(text.split())


class Checker:
    def __init__(self, procedures, allow, known_names, columns=({}, {}), erp_columns=None):
        self.all_cols, self.long_cols = columns
        self.erp = erp_columns or {}
        self.procedures = {k.upper(): (k, v) for k, v in procedures.items() if not k.startswith("_")}
        self.allow = allow
        self.known_names = known_names
        self.allowed_used = set()

    # -- statement texts --------------------------------------------------

    def check_sql(self, text):
        key = normalise(text)
        kind, _ = self.allow.get(key, (None, None))
        if kind == "on-purpose":
            self.allowed_used.add(key)
            return []
        try:
            tokens = lex(text)
        except LexError as e:
            return [str(e)]
        if not tokens:
            return ["empty statement"]
        identity_faults, tokens, text = identity_batch(tokens, text)
        if identity_faults:
            return identity_faults
        first = tokens[0].upper
        if first in ("EXEC", "EXECUTE") or (first and first in self.procedures and len(tokens) > 1
                                             and tokens[1].kind in ("var", "string", "number", "param")):
            return self.check_text_call(tokens)
        faults = sqlite_forms(tokens, self.known_names)
        server_text, grammar_text = with_server_parameters(text, tokens)
        tree, complaint = parse_tsql(grammar_text)
        if complaint:
            if kind == "grammar":
                self.allowed_used.add(key)
            else:
                faults.append("not T-SQL: %s (as sent: %s)" % (complaint, server_text))
        elif tree is not None:
            faults += boolean_values(tree)
            faults += bare_conditions(tree)
            faults += long_text_comparisons(tree, self.long_cols)
            faults += grouping_faults(tree)
            faults += alias_references(tree, self.all_cols)
            faults += erp_column_faults(tree, self.erp)
        return faults

    def check_text_call(self, tokens):
        """A procedure called by statement text: Exec Name @a = x, ... or
        Name @a = x, ...: the named arguments must be the procedure's."""
        i = 1 if tokens[0].upper in ("EXEC", "EXECUTE") else 0
        if at(tokens, i) is not None and at(tokens, i).kind == "var" and is_op(at(tokens, i + 1), "="):
            i += 2  # Exec @result = Name ...
        name_tok = at(tokens, i)
        if name_tok is None or name_tok.kind not in ("word", "bracket"):
            return ["Exec without a procedure name"]
        name = name_tok.text.strip("[]")
        entry = self.procedures.get(name.upper())
        if entry is None:
            return ["procedure %s has no parameter list in tests/sql/procedures.json" % name]
        declared = [p for p in entry[1]["parameters"] if p["direction"] != "adParamReturnValue"]
        declared_names = [p["name"].upper() for p in declared]
        faults, position, named = [], 0, False
        j = i + 1
        while j < len(tokens):
            t = tokens[j]
            if t.kind == "var" and is_op(at(tokens, j + 1), "="):
                named = True
                if t.text.upper() not in declared_names:
                    faults.append("%s: %s declares no parameter %s" % (name, name, t.text))
                j += 2
            elif named:
                faults.append("%s: a value without a name after named ones" % name)
            else:
                position += 1
            # skip the value up to the next top-level comma
            depth = 0
            while j < len(tokens) and not (depth == 0 and is_op(tokens[j], ",")):
                if is_op(tokens[j], "("):
                    depth += 1
                elif is_op(tokens[j], ")"):
                    depth -= 1
                j += 1
            j += 1
        if position > len(declared):
            faults.append("%s: %d values for %d parameters" % (name, position, len(declared)))
        for t in tokens:
            if t.kind == "dquote":
                faults.append('%s: double-quoted %s is a name on SQL Server, not a text' % (name, t.text))
        return faults

    # -- stored-procedure calls ------------------------------------------

    def check_procedure(self, name, called):
        entry = self.procedures.get(name.upper())
        if entry is None:
            return ["procedure %s has no parameter list in tests/sql/procedures.json" % name]
        spelled, known = entry
        declared = known["parameters"]
        faults = []
        if name != spelled:
            faults.append("called as %s: the procedure is %s" % (name, spelled))
        d_ret = [p for p in declared if p["direction"] == "adParamReturnValue"]
        c_ret = [p for p in called if p["direction"] == "adParamReturnValue"]
        if called and called[0]["direction"] != "adParamReturnValue" and c_ret:
            faults.append("the return value must be the first parameter")
        if d_ret and not c_ret and not d_ret[0].get("optional"):
            faults.append("the return value %s is not bound" % d_ret[0]["name"])
        if c_ret and not d_ret:
            faults.append("%s returns no value, yet one is bound" % spelled)
        d_args = [p for p in declared if p["direction"] != "adParamReturnValue"]
        c_args = [p for p in called if p["direction"] != "adParamReturnValue"]
        pairs = ([(d_ret[0], c_ret[0])] if d_ret and c_ret else []) + list(zip(d_args, c_args))
        for d, c in pairs:
            where = "parameter %s" % d["name"]
            if d["direction"] != "adParamReturnValue" and \
                    c["name"].lstrip("@").upper() != d["name"].lstrip("@").upper():
                faults.append("%s: bound as %s (parameters bind by position)" % (where, c["name"]))
            if c["type"] != d["type"]:
                faults.append("%s: type %s, declared %s" % (where, c["type"], d["type"]))
            if c["direction"] != d["direction"]:
                faults.append("%s: direction %s, declared %s" % (where, c["direction"], d["direction"]))
            if "size" in d and c["size"] != d["size"]:
                faults.append("%s: size %s, declared %s" % (where, c["size"], d["size"]))
        if len(c_args) > len(d_args):
            faults.append("%d arguments for the %d that %s declares" % (len(c_args), len(d_args), spelled))
        for d in d_args[len(c_args):]:
            if not d.get("optional"):
                faults.append("parameter %s is not bound" % d["name"])
        return faults


# ---------------------------------------------------------------------------
# Sums of movement lines
# ---------------------------------------------------------------------------

def movproduto_sum(tokens):
    """Whether the statement adds up quantities of the movement lines: it
    reads MovProduto and applies Sum to QuantNormal, inside the Sum's own
    parentheses or in the derived table the Sum reads (Sum(x) From (Select
    QuantNormal ...))."""
    def names(part):
        return {t.upper for t in part if t.kind == "word"} | \
            {t.text.strip("[]").upper() for t in part if t.kind == "bracket"}

    if "MOVPRODUTO" not in names(tokens):
        return False
    for i, t in enumerate(tokens):
        if t.upper != "SUM" or not is_op(at(tokens, i + 1), "("):
            continue
        end = close_paren(tokens, i + 1)
        if "QUANTNORMAL" in names(tokens[i + 2:end]):
            return True
        if is_word(at(tokens, end + 1), "FROM") and is_op(at(tokens, end + 2), "("):
            if "QUANTNORMAL" in names(tokens[end + 3:close_paren(tokens, end + 2)]):
                return True
    return False


def load_sums(path):
    """The source files whose statements may add up movement lines: file
    <TAB> reason, one a line; # comments."""
    sums = {}
    if not os.path.exists(path):
        return sums
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            if not line.strip() or line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 2 or not parts[1].strip():
                raise ValueError("movement-line sums list: want file<TAB>reason: %r" % line)
            sums[parts[0].strip()] = parts[1].strip()
    return sums


def sum_faults(text, origins, sums):
    """The fault of a statement that adds up movement lines from a source
    file not named in the list (each sending file must be named)."""
    try:
        tokens = lex(text)
    except LexError:
        return []
    if not movproduto_sum(tokens):
        return []
    senders = sorted({o.rsplit(":", 1)[0] for o in origins if o and not o.startswith("tests/")})
    unnamed = [f for f in senders if f not in sums]
    if not unnamed:
        return []
    return ["adds up MovProduto quantities (sent from %s): a stock balance is the answer of the ERP's "
            "SaldoProduto procedures on SQL Server (stock/balances.hpp), and of our own forms beside their "
            "stand-ins on the embedded database (stock/stock_procedures.hpp); a method's own rule that sums "
            "the lines is named in tests/sql/movproduto_sums.tsv" % ", ".join(unnamed)]


# ---------------------------------------------------------------------------
# Files
# ---------------------------------------------------------------------------

ALLOW_KINDS = ("grammar", "on-purpose")


def load_allow(path):
    """Allow-list: statement <TAB> kind <TAB> reason, one a line; # comments.
    Kind "grammar": valid T-SQL that the grammar refuses (the SQLite-only
    forms are checked all the same). Kind "on-purpose": a statement that a
    test sends malformed on purpose, through the library, to prove its error
    path (nothing of it is checked)."""
    allow = {}
    if not os.path.exists(path):
        return allow
    with open(path, encoding="utf-8") as fh:
        for n, line in enumerate(fh, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 3 or parts[1] not in ALLOW_KINDS or not parts[2].strip():
                raise SystemExit("%s:%d: a statement, its kind (%s) and the reason, separated by tabs"
                                 % (path, n, " or ".join(ALLOW_KINDS)))
            allow[normalise(parts[0])] = (parts[1], parts[2].strip())
    return allow


def load_procedures(path):
    with open(path, encoding="utf-8") as fh:
        return json.load(fh)


def source_line(origin):
    """The sending line relative to the source tree ("src/x.cpp:12")."""
    if origin.startswith(ROOT + os.sep):
        origin = origin[len(ROOT) + 1:]
    while origin.startswith("../") or origin.startswith("./"):
        origin = origin[origin.index("/") + 1:]
    return origin


def make_checker(procedures=DEFAULT_PROCEDURES, allow=DEFAULT_ALLOW, erp_columns=DEFAULT_ERP_COLUMNS):
    return Checker(load_procedures(procedures), load_allow(allow), schema_names(), schema_columns(),
                   load_erp_columns(erp_columns))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("record", help="the record file the test run wrote")
    ap.add_argument("--procedures", default=DEFAULT_PROCEDURES)
    ap.add_argument("--allow", default=DEFAULT_ALLOW)
    ap.add_argument("--sums", default=DEFAULT_SUMS)
    ap.add_argument("--erp-columns", default=DEFAULT_ERP_COLUMNS)
    ap.add_argument("--verbose", action="store_true", help="also list the test suite's own statements that fail")
    args = ap.parse_args(argv)
    try:
        import sqlglot  # noqa: F401
    except ImportError:
        print("tsql_check: sqlglot is missing (Debian package python3-sqlglot; scripts/install-deps.sh "
              "installs it)", file=sys.stderr)
        return 2
    checker = make_checker(args.procedures, args.allow, args.erp_columns)
    sums = load_sums(args.sums)
    # The schema files: no column of an ERP table that the list lacks.
    schema_faults = schema_erp_faults(checker.all_cols, checker.erp)
    for f in schema_faults:
        print("FAULT %s" % f)
    # A record that is missing or holds nothing means the run sent nothing
    # that could be checked (a build without the recorder, or a run that
    # never named the record file): that fails, as a check of nothing.
    if not os.path.exists(args.record):
        print("tsql_check: FAULT nothing to check: the record %s does not exist (was the library built with "
              "-DWCORVELIN_STATEMENT_LOG=ON and run with WCORVELIN_STATEMENT_LOG naming that file?)" % args.record)
        return 1
    # Each distinct text or call, with the source lines that sent it.
    texts, calls, bad_lines = {}, {}, 0
    with open(args.record, encoding="utf-8", errors="replace") as fh:
        for n, line in enumerate(fh, 1):
            if not line.strip():
                continue
            try:
                rec = json.loads(line)
            except ValueError:
                print("FAULT record line %d is not JSON: %s" % (n, line[:200]))
                bad_lines += 1
                continue
            origin = source_line(rec.get("from", ""))
            if "sql" in rec:
                texts.setdefault(rec["sql"], set()).add(origin)
            else:
                key = json.dumps([rec["procedure"], rec["parameters"]], sort_keys=True)
                calls.setdefault(key, set()).add(origin)

    if not texts and not calls and not bad_lines:
        print("tsql_check: FAULT nothing to check: the record %s holds no statement (with ctest -R, choose "
              "tests that use the database, or leave the check out with -FC test_run)" % args.record)
        return 1

    def from_tests(origins):
        return all(o.startswith("tests/") for o in origins)

    failed, own = bad_lines + len(schema_faults), []
    results = [(text, origins, checker.check_sql(text) + sum_faults(text, origins, sums))
               for text, origins in texts.items()]
    for key, origins in calls.items():
        name, params = json.loads(key)
        results.append(("procedure %s (%d parameters)" % (name, len(params)), origins,
                        checker.check_procedure(name, params)))
    for what, origins, faults in sorted(results, key=lambda r: r[0]):
        if not faults:
            continue
        if from_tests(origins):
            own.append((what, origins, faults))
            continue
        failed += 1
        print("FAULT %s" % what)
        print("    sent from %s" % ", ".join(sorted(o or "the data layer" for o in origins)))
        for f in faults:
            print("    - %s" % f)
    if own:
        print("note: %d statements of the test suite's own (sent from tests/, not by the library) are not "
              "T-SQL; they are not counted%s" % (len(own), "" if args.verbose else " (--verbose lists them)"))
        if args.verbose:
            for what, origins, faults in own:
                print("  own %s (%s): %s" % (what, ", ".join(sorted(origins)), "; ".join(faults)))
    for key in sorted(set(checker.allow) - checker.allowed_used):
        print("note: allow-list entry not met in this run: %s" % key)
    print("tsql_check: %d statements and %d procedure calls checked, %d with faults"
          % (len(texts), len(calls), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
