// The document calls' way to the client, item and VAT-rate classes.
#include "docs/partners.hpp"

#include "wcorvelin/taxes.hpp"

namespace wcv::docs {

namespace {

class ApiPartners : public Partners {
public:
    explicit ApiPartners(ConnectionArgs args) : a_(std::move(args)) {}

    std::shared_ptr<cClient> getClientByID(const std::string&, bool) override { unavailable("client"); }
    std::shared_ptr<cClient> createClient(std::shared_ptr<cClient>&) override { unavailable("client"); }
    std::shared_ptr<cItem> itemByID(const std::string&) override { unavailable("item"); }
    std::shared_ptr<cItem> itemByName(std::shared_ptr<cItem>&) override { unavailable("item"); }
    std::shared_ptr<cItem> createItem(std::shared_ptr<cItem>&) override { unavailable("item"); }

    std::shared_ptr<cTax> taxByCodigo(const std::string& code) override {
        return iva().getTaxByCodigo(a_.Server, a_.Login, a_.Password, a_.Database, code);
    }
    std::shared_ptr<cTax> taxByName(const std::string& name) override {
        return iva().getTaxByName(a_.Server, a_.Login, a_.Password, a_.Database, name);
    }

private:
    [[noreturn]] static void unavailable(const char* what) {
        raise(err::NotSupported, std::string("The ") + what + " class is not available in this build.");
    }
    Iva& iva() {
        if (!iva_) iva_ = std::make_unique<Iva>();
        return *iva_;
    }
    ConnectionArgs a_;
    std::unique_ptr<Iva> iva_;
};

} // namespace

std::unique_ptr<Partners> apiPartners(ConnectionArgs args) { return std::make_unique<ApiPartners>(std::move(args)); }

} // namespace wcv::docs
