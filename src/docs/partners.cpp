// The document calls' way to the client, item and VAT-rate classes.
#include "docs/partners.hpp"

#include <map>

#include "items/items_internal.hpp"
#include "wcorvelin/clients.hpp"
#include "wcorvelin/items.hpp"
#include "wcorvelin/taxes.hpp"

namespace wcv::docs {

namespace {

class ApiPartners : public Partners {
public:
    explicit ApiPartners(ConnectionArgs args) : a_(std::move(args)) {}

    std::shared_ptr<cClient> getClientByID(const std::string& code, bool fromDocument) override {
        return clientes().getClientByID(a_.Server, a_.Login, a_.Password, a_.Database, code, fromDocument);
    }
    std::shared_ptr<cClient> createClient(std::shared_ptr<cClient>& client) override {
        return clientes().Clients_Create(a_.Server, a_.Login, a_.Password, a_.Database, client);
    }
    // Lines are looked up without their other taxes.
    std::shared_ptr<cItem> itemByID(const std::string& id) override {
        return produtos().Items_getItemByID(a_.Server, a_.Login, a_.Password, a_.Database, id, false);
    }
    // The lines' items at once, without their stock figure (a line never
    // reads it, and summing each item's stock history costs more than the
    // rest of the lookup).
    std::map<std::string, std::shared_ptr<cItem>> itemsByID(const std::vector<std::string>& ids) override {
        return items::itemsByCodeForLines(a_.Server, a_.Login, a_.Password, a_.Database, ids);
    }
    // The line reads neither the item's other taxes nor its stock figure.
    std::shared_ptr<cItem> itemByName(std::shared_ptr<cItem>& line) override {
        return items::itemByNameForLine(a_.Server, a_.Login, a_.Password, a_.Database, line->ProductName);
    }
    std::shared_ptr<cItem> createItem(std::shared_ptr<cItem>& line) override {
        return produtos().Items_Create(a_.Server, a_.Login, a_.Password, a_.Database, line);
    }

    // A rate found is asked for once in the document call (its lines mostly
    // share a few rates, which the call does not change); each line gets its
    // own copy.
    std::shared_ptr<cTax> taxByCodigo(const std::string& code) override {
        if (auto it = taxesByCode_.find(code); it != taxesByCode_.end()) return std::make_shared<cTax>(*it->second);
        auto tax = iva().getTaxByCodigo(a_.Server, a_.Login, a_.Password, a_.Database, code);
        if (tax && !tax->int_Error) taxesByCode_.emplace(code, std::make_shared<cTax>(*tax));
        return tax;
    }
    std::shared_ptr<cTax> taxByName(const std::string& name) override {
        return iva().getTaxByName(a_.Server, a_.Login, a_.Password, a_.Database, name);
    }

private:
    Clientes& clientes() {
        if (!clientes_) clientes_ = std::make_unique<Clientes>();
        return *clientes_;
    }
    Produtos& produtos() {
        if (!produtos_) produtos_ = std::make_unique<Produtos>();
        return *produtos_;
    }
    Iva& iva() {
        if (!iva_) iva_ = std::make_unique<Iva>();
        return *iva_;
    }
    ConnectionArgs a_;
    std::unique_ptr<Clientes> clientes_;
    std::unique_ptr<Produtos> produtos_;
    std::unique_ptr<Iva> iva_;
    std::map<std::string, std::shared_ptr<const cTax>> taxesByCode_;
};

} // namespace

std::unique_ptr<Partners> apiPartners(ConnectionArgs args) { return std::make_unique<ApiPartners>(std::move(args)); }

} // namespace wcv::docs
