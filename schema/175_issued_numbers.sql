-- The last number the library handed out of each series of its own drawing
-- (automatic item codes, order numbers), so that no number is handed out
-- again once its record is deleted. A table of the library's own: the
-- desktop ERP does not know it and ignores it.
CREATE TABLE IF NOT EXISTS WcvNumerosEmitidos (
  Serie nvarchar(30) COLLATE CI_AS NOT NULL PRIMARY KEY,
  Ultimo nvarchar(20) COLLATE CI_AS NOT NULL
);
