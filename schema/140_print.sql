-- The company's PDF-signing certificate: besides the PKCS#12 file itself
-- (ParamGeral.EMail_FicheiroCertificado) its file name, its password (stored
-- scrambled by the desktop ERP) and the reason and place written into every
-- signature.
ALTER TABLE ParamGeral ADD COLUMN EMail_FicheiroCertificadoNome nvarchar(255) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EMail_CertificadoPassword nvarchar(100) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EMail_CertificadoLocalidade nvarchar(100) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EMail_CertificadoRazao nvarchar(100) COLLATE CI_AS;
