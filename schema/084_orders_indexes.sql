-- The look-ups of working documents by their order and by their key (once
-- every file before has added the columns they use).
CREATE INDEX IF NOT EXISTS IX_MovProcessos_Origem ON MovProcessos (Tipo, OrigemNumero);
CREATE INDEX IF NOT EXISTS IX_MovProcessos_Chave ON MovProcessos (Tipo, Ano, Numero);
CREATE INDEX IF NOT EXISTS IX_MovProcessosLinhas_Chave ON MovProcessosLinhas (Tipo, Numero, Ano);
-- The highest origin number above the last order number handed out (the
-- next order number), read backwards from the mark.
CREATE INDEX IF NOT EXISTS IX_MovProcessos_OrigemNumero ON MovProcessos (OrigemNumero, Tipo);
