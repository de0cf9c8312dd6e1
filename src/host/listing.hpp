// What the command line tells of the published classes: their methods with
// the names of their arguments, the data classes' members, and the nearest
// names to one that is not known.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace wcv::host {

// The names among `known` nearest to `asked` (letter case aside): those that
// begin with it or hold it, then those a few letters away, best first, at
// most `most` of them; empty when none is near.
std::vector<std::string> nearestNames(std::string_view asked, const std::vector<std::string>& known,
                                      std::size_t most = 3);

// The registered classes that a host calls (those with methods taking the
// four connection strings first), in name order.
std::vector<std::string> publicClassNames();

// `list` (and `call --list`): without a class, the public classes with their
// methods and the own arguments of each (after the four connection strings),
// then the data classes; with one, that class's methods with every argument
// and its members. `markdown` writes the reference page docs/api-reference.md
// instead (every class, methods and members, as tables). Answers ExitDone, or
// ExitUsage for a class that is not registered (the nearest names on `err`).
int runList(const std::string& className, bool markdown, std::ostream& out, std::ostream& err);

// The message for a name that is not one of `known`: `what` "asked" is not
// known; did you mean the nearest (each shown after `shownPrefix`)? When none
// is near, every known name is given.
std::string unknownNameMessage(std::string_view what, std::string_view asked, const std::vector<std::string>& known,
                               std::string_view shownPrefix = {});

} // namespace wcv::host
