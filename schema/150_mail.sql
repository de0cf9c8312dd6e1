-- Mail: the SMTP account of the company (the password stored enciphered),
-- the sender component to use, and the certificate that signs messages.
ALTER TABLE ParamGeral ADD COLUMN EMail_SMTPServer nvarchar(100) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EMail_SMTPLogin nvarchar(100) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EMail_SMTPPassword nvarchar(255) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EMail_SMTPFrom nvarchar(100) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN EMail_SMTPSSL smallint DEFAULT 0;
ALTER TABLE ParamGeral ADD COLUMN EMail_VersaoEnvio smallint DEFAULT 1;
ALTER TABLE ParamGeral ADD COLUMN AssinaEmail_CertificadoPwd nvarchar(255) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN AssinaEmail_Algoritmo smallint DEFAULT 2;
ALTER TABLE ParamGeral ADD COLUMN AssinaEmail_CertificadoNome nvarchar(255) COLLATE CI_AS;
ALTER TABLE ParamGeral ADD COLUMN AssinaEmail_Certificado image;
