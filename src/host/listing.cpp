/*
 * Prints the command line's view of the class registry: plain text lists, a Markdown reference
 * page, and the suggestions given for a mistyped name. The three printers draw on the same
 * registry entries and split the classes with one test, whether a class has a method that begins
 * with the four connection strings. That test also decides how many leading arguments are left
 * out, so the lists and the page agree with each other. runList picks the printer, and turns to
 * the name ranking when a class is not found. Nothing is kept between calls, and the registry is
 * only read.
 */
#include "host/listing.hpp"

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

#include "host/commands.hpp"
#include "platform/automation/json.hpp"
#include "util/text_chars.hpp"
#include "wcorvelin/collection.hpp"
#include "wcorvelin/dispatch.hpp"

namespace wcv::host {

namespace {

// The order counts: each name is compared with the parameter at the same position, and the array's
// size is also the number of arguments skipped when a method's own ones are shown.
constexpr const char* kConnectionNames[] = {"Server", "Login", "Password", "Database"};

// Letters to change, add or drop to turn one name into the other.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // One row of the edit distance table is enough: before each round row[j] is the cost of
    // turning the first i - 1 letters of a into the first j of b. It starts at j, since an empty
    // text needs j letters added.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // The cell up and to the left is overwritten as the row is filled in place, so its old
        // value is carried along in diagonal.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The three choices are dropping a letter of a, adding one of b, or keeping or
            // changing the current one. Swapped neighbours count as two changes: "lsit" and "list"
            // are 2 apart.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Whether a method takes the four connection strings first: the methods a
// host calls on the company database.
bool takesConnection(const MethodInfo& m) {
    // Keeps the loop below within the parameter list; a method with fewer than four parameters
    // cannot take the connection.
    if (m.params.size() < std::size(kConnectionNames)) return false;
    for (std::size_t i = 0; i < std::size(kConnectionNames); ++i)
        if (!equalsNoCase(m.params[i].name, kConnectionNames[i])) return false;
    return true;
}

// One method that takes the connection is enough to make the class public; a class without methods
// is therefore a data class.
bool isPublicClass(const ClassInfo& ci) {
    return std::any_of(ci.methods.begin(), ci.methods.end(), takesConnection);
}

// Gives pointers to the registry's entries, not copies. A name whose lookup finds nothing is
// passed over.
std::vector<const ClassInfo*> sortedClasses() {
    std::vector<const ClassInfo*> out;
    for (const std::string& name : ClassRegistry::instance().names())
        if (const ClassInfo* ci = ClassRegistry::instance().find(name)) out.push_back(ci);
    // Compared in lower case, so that cInvoice comes before Docs; plain byte order would put every
    // capital letter first.
    std::sort(out.begin(), out.end(), [](const ClassInfo* a, const ClassInfo* b) {
        return text::lower(a->name) < text::lower(b->name);
    });
    return out;
}

// An object's class name tells the reader more than the general word for an object, so it is used
// whenever it is known.
std::string kindName(ValueKind kind, const std::string& objectClass) {
    if (kind == ValueKind::Object && !objectClass.empty()) return objectClass;
    return json::kindName(kind);
}

// The arguments a caller gives: after the connection strings of a public
// method, all of them otherwise.
std::size_t firstOwnArgument(const MethodInfo& m) { return takesConnection(m) ? std::size(kConnectionNames) : 0; }

// "Name: Kind" of each own argument; an optional one in brackets.
std::string argumentList(const MethodInfo& m, bool kinds) {
    // The separator depends on the text so far and not on the index, because the index starts at 4
    // for a method that takes the connection. With kinds, an optional argument reads "[name:
    // Kind]".
    std::string text;
    for (std::size_t i = firstOwnArgument(m); i < m.params.size(); ++i) {
        const ParamInfo& p = m.params[i];
        if (!text.empty()) text += ", ";
        std::string one = p.name;
        if (kinds) one += ": " + kindName(p.kind, p.objectClass);
        text += p.optional ? "[" + one + "]" : one;
    }
    return text;
}

void listAll(std::ostream& out) {
    out << "Public classes: wcorvelin call CLASS.METHOD '[arguments]' (the four connection strings Server, Login, "
           "Password and Database go in front: --server, --login, WCORVELIN_PASSWORD, --database).\n"
           "wcorvelin list CLASS gives the kinds of the arguments and a data class's members.\n";
    // Data classes are gathered while the public ones are printed, so that one pass over the
    // sorted classes serves both parts.
    std::vector<std::string> data;
    for (const ClassInfo* ci : sortedClasses()) {
        if (!isPublicClass(*ci)) {
            data.push_back(ci->name);
            continue;
        }
        out << "\n" << ci->name << "\n";
        for (const MethodInfo& m : ci->methods) out << "  " << m.name << "(" << argumentList(m, false) << ")\n";
    }
    out << "\nData classes (objects that travel as JSON objects of their members, collections as arrays):\n  ";
    for (std::size_t i = 0; i < data.size(); ++i) out << (i ? ", " : "") << data[i];
    out << "\n";
}

// The heading tells public from data class, whether the class has a create function, and its
// element class if it is a collection. The methods and members parts are left out when empty.
void listOne(const ClassInfo& ci, std::ostream& out) {
    const bool api = isPublicClass(ci);
    out << ci.name << (api ? " (public class" : " (data class") << (ci.create ? "" : ", not created by a host")
        << (ci.isCollection() ? ", a collection of " + ci.elementClass : std::string()) << ")\n";
    if (!ci.methods.empty()) {
        out << (api ? "Methods, with their arguments after Server, Login, Password, Database "
                      "([optional]; an argument that the method changes comes back under \"byRef\"):\n"
                    : "Methods:\n");
        for (const MethodInfo& m : ci.methods) out << "  " << m.name << "(" << argumentList(m, true) << ")\n";
    }
    if (!ci.properties.empty()) {
        out << "Members, in published order:\n";
        for (const PropertyInfo& p : ci.properties)
            out << "  " << p.name << ": " << kindName(p.kind, p.objectClass) << (p.put ? "" : " (read-only)") << "\n";
    }
}

// Must match the anchor that a Markdown viewer makes from the "### Name" headings written by
// markdown(), which is the heading in lower case.
std::string anchor(const std::string& name) { return "#" + text::lower(name); }

std::string linkedKind(ValueKind kind, const std::string& objectClass) {
    if (kind == ValueKind::Object && !objectClass.empty()) return "[" + objectClass + "](" + anchor(objectClass) + ")";
    return kindName(kind, objectClass);
}

// Walks the sorted classes twice, public ones first and data classes second, so each class lands
// in exactly one of the two parts.
void markdown(std::ostream& out) {
    out << "# Reference of the published classes\n\n"
           "<!-- Made by `wcorvelin list --markdown > docs/api-reference.md` from the library's binding table; the\n"
           "     test ApiReference.PageMatchesTheBindingTable fails when this page differs from it. -->\n\n"
           "Every class a host reaches through `wcorvelin_call`, the command line or the C++ headers, with its "
           "methods and the arguments of each in published order, and every data class with its members. Each "
           "method of a public class takes first the four connection strings `Server`, `Login`, `Password` and "
           "`Database` (left out below). An argument in brackets may be left out. Arguments are taken by "
           "reference unless marked *by value*; those a method changes come back in the answer's `\"byRef\"`. "
           "What the kinds are in JSON, and what each method does: [api.md](api.md).\n\n";
    const auto classes = sortedClasses();
    out << "## Public classes\n\n";
    for (const ClassInfo* ci : classes) {
        if (!isPublicClass(*ci)) continue;
        out << "### " << ci->name << "\n\n| method | arguments after the connection strings |\n|---|---|\n";
        for (const MethodInfo& m : ci->methods) {
            std::string args;
            for (std::size_t i = firstOwnArgument(m); i < m.params.size(); ++i) {
                const ParamInfo& p = m.params[i];
                std::string one = "`" + p.name + "` " + linkedKind(p.kind, p.objectClass) + (p.byRef ? "" : " *by value*");
                args += (args.empty() ? "" : ", ") + (p.optional ? "[" + one + "]" : one);
            }
            out << "| `" << m.name << "` | " << (args.empty() ? "(none)" : args) << " |\n";
        }
        out << "\n";
    }
    out << "## Data classes\n\n";
    for (const ClassInfo* ci : classes) {
        if (isPublicClass(*ci)) continue;
        out << "### " << ci->name << "\n\n";
        if (ci->isCollection())
            out << "A collection of " << linkedKind(ValueKind::Object, ci->elementClass)
                << ", a JSON array of its elements.\n\n";
        if (!ci->properties.empty()) {
            out << "| member | kind |\n|---|---|\n";
            for (const PropertyInfo& p : ci->properties)
                out << "| `" << p.name << "` | " << linkedKind(p.kind, p.objectClass) << (p.put ? "" : ", read-only")
                    << " |\n";
            out << "\n";
        }
        // Here the arguments are given by name only, in one sentence, without the table that
        // public classes get.
        if (!ci->methods.empty()) {
            out << "Methods: ";
            for (std::size_t i = 0; i < ci->methods.size(); ++i)
                out << (i ? ", " : "") << "`" << ci->methods[i].name << "(" << argumentList(ci->methods[i], false)
                    << ")`";
            out << ".\n\n";
        }
    }
}

} // namespace

// Ranks each known name: 0 when it begins with the asked text, 1 when it holds it, otherwise 1
// plus the edit distance. "Clintes" is one letter from "Clientes", which gives rank 2. Names too
// far away are dropped.
std::vector<std::string> nearestNames(std::string_view asked, const std::vector<std::string>& known, std::size_t most) {
    const std::string a = text::lower(asked);
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const std::string& name : known) {
        const std::string n = text::lower(name);
        std::size_t rank;
        // Without the check for empty text every name would count as beginning with it. Holding
        // the text counts only from three letters on, as one or two letters occur in too many
        // names.
        if (!a.empty() && n.rfind(a, 0) == 0) {
            rank = 0;
        } else if (a.size() >= 3 && n.find(a) != std::string::npos) {
            rank = 1;
        } else {
            const std::size_t d = editDistance(a, n);
            // A few letters away: at most a third of the longer name.
            if (d > std::max<std::size_t>(2, std::max(a.size(), n.size()) / 3)) continue;
            rank = 1 + d;
        }
        ranked.emplace_back(rank, name);
    }
    // Stable, so that names of equal rank keep the order they have in known.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<std::string> out;
    for (const auto& [rank, name] : ranked) {
        if (out.size() == most) break;
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> publicClassNames() {
    std::vector<std::string> out;
    for (const ClassInfo* ci : sortedClasses())
        if (isPublicClass(*ci)) out.push_back(ci->name);
    return out;
}

// With near names "lst" gives: the command "lst" is not known; did you mean list? The prefix goes
// in front of the asked name and of each one offered, but takes no part in the comparison.
std::string unknownNameMessage(std::string_view what, std::string_view asked, const std::vector<std::string>& known,
                               std::string_view shownPrefix) {
    std::string text = std::string(what) + " \"" + std::string(shownPrefix) + std::string(asked) + "\" is not known";
    const auto near = nearestNames(asked, known);
    const std::string prefix(shownPrefix);
    if (!near.empty()) {
        text += "; did you mean ";
        for (std::size_t i = 0; i < near.size(); ++i)
            text += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + prefix + near[i];
        text += "?";
    } else {
        text += "; the known ones: ";
        for (std::size_t i = 0; i < known.size(); ++i) text += (i ? ", " : "") + prefix + known[i];
    }
    return text;
}

// The Markdown page comes before the class name: when both are given, the name is ignored and the
// whole page is written.
int runList(const std::string& className, bool asMarkdown, std::ostream& out, std::ostream& err) {
    if (asMarkdown) {
        markdown(out);
        return ExitDone;
    }
    if (className.empty()) {
        listAll(out);
        return ExitDone;
    }
    const ClassInfo* ci = ClassRegistry::instance().find(className);
    if (!ci) {
        err << "wcorvelin: " << unknownNameMessage("the class", className, ClassRegistry::instance().names())
            << " (wcorvelin list names every class)\n";
        return ExitUsage;
    }
    listOne(*ci, out);
    return ExitDone;
}

} // namespace wcv::host
