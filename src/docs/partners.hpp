// The public classes a document call asks for its clients, items and VAT
// rates. Each lookup is a complete public call of its class (its own set-up
// and connections), made with the document call's four connection strings;
// one object of each class serves the whole document call.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wcorvelin/model.hpp"

namespace wcv::docs {

struct ConnectionArgs {
    std::string Server, Login, Password, Database;
};

class Partners {
public:
    virtual ~Partners() = default;

    virtual std::shared_ptr<cClient> getClientByID(const std::string& code, bool fromDocument) = 0;
    virtual std::shared_ptr<cClient> createClient(std::shared_ptr<cClient>& client) = 0;

    virtual std::shared_ptr<cItem> itemByID(const std::string& id) = 0;
    // The items of several lines at once, by the codes as given; a code left
    // out is looked up by itemByID. None by default.
    virtual std::map<std::string, std::shared_ptr<cItem>> itemsByID(const std::vector<std::string>& ids) {
        (void)ids;
        return {};
    }
    virtual std::shared_ptr<cItem> itemByName(std::shared_ptr<cItem>& line) = 0;
    virtual std::shared_ptr<cItem> createItem(std::shared_ptr<cItem>& line) = 0;

    virtual std::shared_ptr<cTax> taxByCodigo(const std::string& code) = 0;
    virtual std::shared_ptr<cTax> taxByName(const std::string& name) = 0;
};

// Through the public classes Clientes, Produtos and Iva.
std::unique_ptr<Partners> apiPartners(ConnectionArgs args);

} // namespace wcv::docs
