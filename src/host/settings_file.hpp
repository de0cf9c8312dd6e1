// `wcorvelin settings new FILE`: a new private settings file of the
// installation, with every key the library reads and keys of its own.
#pragma once

#include <iosfwd>
#include <string>

namespace wcv::host {

// `length` random characters of letters and digits (no look-alikes), from
// the system's random source: the text of a new cipher key.
std::string randomKeyText(std::size_t length);

// The text of a new settings file: every section and key the library reads,
// those with a default set to it, those without one as a comment saying what
// they take; a new signing key ([signing]), a new general cipher key and a
// new password cipher key ([keys]).
std::string newSettingsText();

// Writes newSettingsText() to `file`, readable and writable by its owner
// alone (0600), making its folder (0700) when missing; never over an
// existing file or through a link. Says on `out` what it wrote and how to
// use it. ExitDone, or ExitRefused with the reason on `err`.
int runSettingsNew(const std::string& file, std::ostream& out, std::ostream& err);

} // namespace wcv::host
