// The public classes a document call asks for its clients, items and VAT
// rates. Each lookup is a complete public call of its class (its own set-up
// and connections), made with the document call's four connection strings;
// one object of each class serves the whole document call.
#pragma once

#include <memory>
#include <string>

#include "wcorvelin/model.hpp"

namespace wcv::docs {

struct ConnectionArgs {
    std::string Server, Login, Password, Database;
};

class Partners {
public:
    explicit Partners(ConnectionArgs args);
    ~Partners();
    Partners(const Partners&) = delete;
    Partners& operator=(const Partners&) = delete;

    std::shared_ptr<cClient> getClientByID(const std::string& code, bool fromDocument);
    std::shared_ptr<cClient> createClient(std::shared_ptr<cClient>& client);

    std::shared_ptr<cItem> itemByID(const std::string& id);
    std::shared_ptr<cItem> itemByName(std::shared_ptr<cItem>& line);
    std::shared_ptr<cItem> createItem(std::shared_ptr<cItem>& line);

    std::shared_ptr<cTax> taxByCodigo(const std::string& code);
    std::shared_ptr<cTax> taxByName(const std::string& name);

private:
    struct Objects;
    ConnectionArgs args_;
    std::unique_ptr<Objects> objects_;
};

} // namespace wcv::docs
