// The document calls' way to the client, item and VAT-rate classes.
#include "docs/partners.hpp"

#include "wcorvelin/taxes.hpp"

namespace wcv::docs {

struct Partners::Objects {
    std::unique_ptr<Iva> iva;
};

Partners::Partners(ConnectionArgs args) : args_(std::move(args)), objects_(std::make_unique<Objects>()) {}
Partners::~Partners() = default;

namespace {
[[noreturn]] void unavailable(const char* what) {
    raise(err::NotSupported, std::string("The ") + what + " class is not available in this build.");
}
} // namespace

std::shared_ptr<cClient> Partners::getClientByID(const std::string&, bool) { unavailable("client"); }
std::shared_ptr<cClient> Partners::createClient(std::shared_ptr<cClient>&) { unavailable("client"); }
std::shared_ptr<cItem> Partners::itemByID(const std::string&) { unavailable("item"); }
std::shared_ptr<cItem> Partners::itemByName(std::shared_ptr<cItem>&) { unavailable("item"); }
std::shared_ptr<cItem> Partners::createItem(std::shared_ptr<cItem>&) { unavailable("item"); }

std::shared_ptr<cTax> Partners::taxByCodigo(const std::string& code) {
    if (!objects_->iva) objects_->iva = std::make_unique<Iva>();
    return objects_->iva->getTaxByCodigo(args_.Server, args_.Login, args_.Password, args_.Database, code);
}
std::shared_ptr<cTax> Partners::taxByName(const std::string& name) {
    if (!objects_->iva) objects_->iva = std::make_unique<Iva>();
    return objects_->iva->getTaxByName(args_.Server, args_.Login, args_.Password, args_.Database, name);
}

} // namespace wcv::docs
