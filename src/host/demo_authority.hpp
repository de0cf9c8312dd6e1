// The tax-authority registration steps of `wcorvelin demo`.
#pragma once

#include <functional>
#include <string>

namespace wcv::host {

using AuthorityDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// Before the demo finalizes a document: when the installation's invoice
// service ([taxauthority] FaturasEndpoint, FaturasEndpointTeste for the test
// company 599999990) is a local stand-in on the loopback, sets the demo company
// up for real-time registration (ModoEnvioAT 1, a sub-user and its password)
// so that the finalize registers the document; otherwise leaves real-time
// registration switched off, so that no document ever leaves the machine.
// True when set up.
bool prepareAuthorityDemo(const std::string& server, const std::string& database);

// After the finalize of document Tipo, Numero, Ano: shows the answer the
// finalize stored (Saft_Envio columns of the header, the WebsAT_Log row), or
// says that the registration is switched off.
void runAuthorityDemo(const std::string& server, const std::string& database, const std::string& tipo,
                      const std::string& numero, const std::string& ano, const AuthorityDemoStep& step);

} // namespace wcv::host
