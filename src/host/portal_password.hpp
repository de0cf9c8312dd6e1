// `wcorvelin portal-password`: the installation administrator gives a client
// its first portal password, or resets a forgotten one.
#pragma once

#include <iosfwd>
#include <string>

#include "host/commands.hpp"

namespace wcv::host {

// Reads the new password from `in` (its first line, without the line end;
// nothing is echoed when `in` is a terminal) and stores it enciphered on the
// client of code `clientCode`, as MudaPassword stores a password. The
// password is never an argument and is never written anywhere but the
// client's row. Answers 0 when stored; 1 with the reason on `err` when the
// library refuses (unknown client, blank or over 30 characters, no cipher
// key); 2 when standard input holds no password or it is not UTF-8 text.
int runPortalPassword(const Connection& conn, const std::string& clientCode, std::istream& in, std::ostream& out,
                      std::ostream& err);

} // namespace wcv::host
