// The mail step of the demo: Docs.SendByEmail answers nothing, so the step
// checks the activity log for a recorded failure.
#include "host/demo_mail.hpp"

#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "host/stand_ins.hpp"
#include "platform/db/db.hpp"
#include "platform/settings/settings.hpp"
#include "wcorvelin/docs.hpp"

namespace wcv::host {

namespace {

// Sends one message through Docs.SendByEmail and works out the outcome from side effects: a new
// row in the activity log means failure, and a local sink, when given, shows what arrived. The log
// position and the sink's message count are both taken before sending, so older rows and messages
// are not mistaken for this one. The received message is then decoded by attachment and compared
// with the file on disk.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The bytes of the base64 part of a MIME message whose headers name the file
// `name` (filename="name" or filename=name); nullopt when there is none or it
// is not base64.
std::optional<std::string> attachment(const std::string& message, const std::string& name) {
    // Only the search runs on the lowered copy. Lowering changes bytes in place and keeps the
    // length, so positions found in it are valid in the original message, whose base64 must keep
    // its case.
    const std::string low = lower(message);
    // The name stands quoted or, when it needs no quotes, bare.
    std::size_t at = low.find("filename=\"" + lower(name) + "\"");
    // The bare form must be followed by a line end, so that a longer name beginning with the same
    // text does not match.
    if (at == std::string::npos) at = low.find("filename=" + lower(name) + "\r\n");
    if (at == std::string::npos) at = low.find("filename=" + lower(name) + "\n");
    if (at == std::string::npos) return std::nullopt;
    // The part's body starts after the first blank line following the file name. Both line-end
    // styles are accepted, and skip holds the length of the one found.
    std::size_t body = message.find("\r\n\r\n", at);
    std::size_t skip = 4;
    if (body == std::string::npos) {
        body = message.find("\n\n", at);
        skip = 2;
    }
    if (body == std::string::npos) return std::nullopt;
    body += skip;
    // The next boundary line ends the part. Base64 has no hyphen, so "\n--" cannot occur inside
    // the data; without a boundary the data runs to the end of the message.
    std::size_t end = message.find("\n--", body);
    if (end == std::string::npos) end = message.size();
    std::string b64;
    for (std::size_t i = body; i < end; ++i)
        if (!std::isspace(static_cast<unsigned char>(message[i]))) b64 += message[i];
    // Whole groups of four are required once line breaks are gone; an empty body counts as no
    // attachment.
    if (b64.empty() || b64.size() % 4 != 0) return std::nullopt;
    std::string out(b64.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as bytes.
    std::size_t size = static_cast<std::size_t>(n);
    // For example, 12 characters ending in "==" decode to a count of 9, and two steps back give
    // the true size of 7.
    for (std::size_t i = b64.size(); i > 0 && b64[i - 1] == '='; --i) --size;
    out.resize(size);
    return out;
}

// Whether the sink's message `n` carries `file` attached, byte for byte.
void checkReceived(const LocalSmtpSink& sink, int n, const std::string& file, const MailDemoStep& step) {
    const std::string what = "Message received by the local SMTP sink";
    // Messages are counted from 1, so n is present only when the count has reached it.
    if (sink.count() < n) {
        step(false, what, "no message arrived");
        return;
    }
    const std::string name = std::filesystem::path(file).filename().string();
    const auto bytes = attachment(readAll(sink.message(n)), name);
    const std::string original = readAll(file);
    // The envelope: the sender's line, then one line per recipient.
    std::istringstream env(sink.envelope(n));
    std::string from, to, line;
    std::getline(env, from);
    while (std::getline(env, line))
        if (!line.empty()) to += (to.empty() ? "" : ", ") + line;
    const std::string rcpt = "from " + from + " to " + to;
    if (!bytes) {
        step(false, what, "message " + std::to_string(n) + " has no attachment " + name);
        return;
    }
    // An empty or unreadable original reads as "", which would equal an empty attachment, so it is
    // refused as a match.
    const bool same = *bytes == original && !original.empty();
    step(same, what,
         "message " + std::to_string(n) + " (envelope: " + rcpt + ") with " + name + " attached, " +
             std::to_string(bytes->size()) + " bytes" + (same ? ", the same as the file" : ", NOT the file's bytes"));
}

} // namespace

void runMailDemo(const std::string& server, const std::string& database, const std::string& smtp,
                 const std::string& file, const MailDemoStep& step, const LocalSmtpSink* sink) {
    if (smtp.empty()) {
        step(true, "Docs.SendByEmail",
             "no SMTP server configured: nothing sent (run the demo with --smtp-sink for a local one, or set "
             "WCORVELIN_DEMO_SMTP=host:port)");
        return;
    }
    db::Connection conn;
    conn.open(server, "", "", database);
    // The server setting must be stored before the send, which is given only the database and no
    // SMTP address of its own.
    conn.execute("Update ParamGeral Set EMail_SMTPServer=?, EMail_SMTPLogin='', EMail_SMTPFrom='demo@empresa.pt', "
                 "EMail_SMTPSSL=0, EMail_VersaoEnvio=1",
                 {Variant(smtp)});
    auto lastLog = [&] {
        // Max over an empty table gives one row holding null, which counts as 0 so that any later
        // row is newer.
        db::Recordset rs = conn.openRecordset("Select Max(NumRegisto) As N From LogGeral");
        return rs.field(0).isNull() ? 0 : rs.field(0).value().toInt32();
    };
    const int before = lastLog();
    const int received = sink ? sink->count() : 0;
    // The installation settings with the attachment's folder named for mail.
    const std::string current = settings::settingsPath();
    // The override lasts as long as this object, so it must stay alive across SendByEmail. The
    // leading line break keeps the section header on its own line when the settings text does not
    // end with one.
    settings::ScopedFile setting((current.empty() ? std::string() : readAll(current)) + "\n[mail]\nAttachmentFolders=" +
                                 std::filesystem::path(file).parent_path().string() + "\n");
    Docs docs;
    std::string f = file, to = "cliente@exemplo.pt", cc, bcc, subject = "Documento de demonstração",
                body = "Segue o documento em anexo.";
    docs.SendByEmail(server, "", "", database, f, to, cc, bcc, subject, body);
    std::string failure;
    {
        db::Recordset rs = conn.openRecordset(
            "Select Observa From LogGeral Where NumRegisto>? And Modulo='WS' And Accao='Email'", {Variant(before)});
        if (!rs.eof()) failure = rs.field(0).value().toString();
    }
    conn.close();
    step(failure.empty(), "Docs.SendByEmail to " + smtp, failure.empty() ? "sent " + file : "not sent: " + failure);
    // The message is looked for only if no failure was logged; it should be the one right after
    // those counted before.
    if (sink && failure.empty()) checkReceived(*sink, received + 1, file, step);
}

} // namespace wcv::host
