// `wcorvelin secret`: a value read from standard input, put in the form the
// library stores it in, printed or written into the company's settings.
#include <termios.h>
#include <unistd.h>

#include <array>
#include <iostream>
#include <iterator>
#include <optional>

#include "host/commands.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "util/ciphers.hpp"
#include "util/codepage.hpp"

namespace wcv::host {

namespace {

// One row ties a settings column to the form its value is kept in. The table is also the list of
// permitted names: runSecret joins the column name into its SQL text, so a name gets there only by
// being found here.
struct SecretColumn {
    const char* column; // of ParamGeral
    SecretForm form;
};

// The company settings that hold secrets the library reads, and their forms.
constexpr std::array<SecretColumn, 3> kColumns = {{
    {"EMail_SMTPPassword", SecretForm::Password},
    {"AssinaEmail_CertificadoPwd", SecretForm::Password},
    {"EMail_CertificadoPassword", SecretForm::Scrambled},
}};

// Standard input to its end, less one line end. On a terminal the value is
// asked for without being echoed, and one line is read.
std::optional<std::string> readValue(std::istream& in, std::ostream& err) {
    std::string value;
    if (::isatty(STDIN_FILENO)) {
        termios old{};
        // When the mode cannot be read, the value is still asked for, but nothing is changed and
        // so nothing is restored.
        const bool quiet = ::tcgetattr(STDIN_FILENO, &old) == 0;
        if (quiet) {
            termios silent = old;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
        err << "Value (not shown): " << std::flush;
        std::getline(in, value);
        if (quiet) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        err << "\n";
        // Only a broken stream counts as a failure. End of input without a character gives an
        // empty value, which runSecret refuses with a message of its own.
        if (in.bad()) return std::nullopt;
        return value;
    }
    // Piped input is taken whole, so line breaks inside the value are kept.
    value.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    // The "\n" has to go before the "\r" for a "\r\n" to be removed whole. Only one line end is
    // taken: "abc\n\n" keeps its first "\n".
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (!value.empty() && value.back() == '\r') value.pop_back();
    return value;
}

} // namespace

// The name must match exactly, capitals included.
std::optional<SecretForm> secretFormOfColumn(const std::string& column) {
    for (const SecretColumn& c : kColumns)
        if (column == c.column) return c.form;
    return std::nullopt;
}

// Turns a plain value into the form it is stored in. Each refusal gives nullopt and puts its
// reason in `why`; on success `why` is left untouched.
std::optional<std::string> storedSecret(const std::string& value, SecretForm form, std::string& why) {
    if (value.find('\0') != std::string::npos) {
        why = "the value holds a NUL character";
        return std::nullopt;
    }
    if (form == SecretForm::Scrambled) {
        // The scrambler works on the characters of the installation's code
        // page; one outside it would not come back.
        const auto cp = text::AnsiCodePage::current();
        // The value is taken to the code page's bytes and back; a difference means that some
        // character has no place there.
        if (cp->fromBytes(cp->toBytes(value)) != value) {
            why = "the value holds characters outside the installation's code page ([regional] AnsiCodePage)";
            return std::nullopt;
        }
        return util::scramble(value);
    }
    auto stored = util::cifraTexto(Variant(value));
    if (!stored) {
        // A settings object that was refused explains itself through secretRefusal(). When that is
        // empty the key is simply not there, and the advice on how to set it is given instead.
        const std::string refusal = settings::Settings::current()->secretRefusal();
        why = "the password cipher's key ([keys] ChaveCifraCSSL) is not available" +
              (refusal.empty() ? "; fix: " + settingsFix("the password cipher's key ([keys] ChaveCifraCSSL, a long "
                                                         "random text)")
                               : ": " + refusal);
    }
    return stored;
}

int runSecret(const Connection& conn, const SecretOptions& options, std::istream& in, std::ostream& out,
              std::ostream& err) {
    SecretForm form = options.form;
    // The arguments are checked before readValue, so a wrong call ends without asking for the
    // secret.
    if (!options.column.empty()) {
        auto f = secretFormOfColumn(options.column);
        if (!f) {
            err << "wcorvelin secret: " << options.column
                << " is not a setting this command stores (EMail_SMTPPassword, AssinaEmail_CertificadoPwd, "
                   "EMail_CertificadoPassword)\n";
            return ExitUsage;
        }
        if (conn.server.empty() || conn.database.empty()) {
            err << "wcorvelin secret: --column needs --server and --database\n";
            return ExitUsage;
        }
        // The opposite case is let through: Password asked for with EMail_CertificadoPassword
        // takes the column's Scrambled form below.
        if (options.form == SecretForm::Scrambled && *f != SecretForm::Scrambled) {
            err << "wcorvelin secret: " << options.column
                << " keeps the password cipher's form; --scrambler does not go with it\n";
            return ExitUsage;
        }
        form = *f;
    }
    auto value = readValue(in, err);
    if (!value) {
        err << "wcorvelin secret: standard input cannot be read\n";
        return ExitRefused;
    }
    if (value->empty()) {
        err << "wcorvelin secret: no value on standard input\n";
        return ExitRefused;
    }
    std::string why;
    auto stored = storedSecret(*value, form, why);
    if (!stored) {
        err << "wcorvelin secret: " << why << "\n";
        return ExitRefused;
    }
    // Without a column the stored form is printed alone on its line, so that it can be piped or
    // copied, and no database is opened.
    if (options.column.empty()) {
        out << *stored << "\n";
        return out.good() ? ExitDone : ExitRefused;
    }
    // The column name comes from the fixed list above, never from the text
    // given; the value is bound.
    const std::string column = options.column;
    // Opening has its own try block because its failure answers ExitCannotConnect, while a failed
    // Update answers ExitRefused.
    db::Connection db;
    try {
        db.open(conn.server, conn.login, conn.password, conn.database);
    } catch (const std::exception& e) {
        err << "wcorvelin secret: not stored: the company database cannot be opened: " << e.what() << "\n";
        return ExitCannotConnect;
    }
    try {
        // A column name cannot be a bound parameter, so it is joined into the text. There is no
        // Where: the value goes to whatever rows ParamGeral has, and a count below 1 means that it
        // has none.
        const std::int64_t rows = db.execute("Update ParamGeral Set " + column + " = ?", {Variant(*stored)});
        db.close();
        if (rows < 1) {
            err << "wcorvelin secret: the company settings (ParamGeral) have no row; nothing was stored\n";
            return ExitRefused;
        }
    } catch (const std::exception& e) {
        err << "wcorvelin secret: not stored: " << e.what() << "\n";
        return ExitRefused;
    }
    out << "wcorvelin secret: stored in ParamGeral." << column << "\n";
    // An output stream already in failure changes the exit code only; the value is in the database
    // by then.
    return out.good() ? ExitDone : ExitRefused;
}

} // namespace wcv::host
