// The transport document's steps of `wcorvelin demo`.
#pragma once

#include <functional>
#include <string>

namespace wcv::host {

class LocalAuthority;

using TransportDemoStep = std::function<void(bool ok, const std::string& what, const std::string& result)>;

// With the local stand-in tax authority (`authority`, else the steps say they
// are not run and how to run them): sets the demo company up to report
// transport documents in real time (a goods-transport type GT of class "GT"
// communicated to the authority, the document kind TransportGuide of the
// service settings, the company's transport credentials), then creates and
// finalizes a transport document through Docs and shows the authority's
// document code stored on it (ATDocCodeID), its default transport data
// (DadosTransporte) and the request the stand-in received.
void runTransportDemo(const std::string& server, const std::string& database, LocalAuthority* authority,
                      const TransportDemoStep& step);

} // namespace wcv::host
