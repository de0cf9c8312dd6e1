// The company database of the road tests: the posting fixture's company
// (signing and cipher keys in the settings, signed invoice and
// invoice-receipt types with communicated series, client C1), its invoice
// types in the invoicing module, with a signed receipt type RC for payments.
#pragma once

#include "posting/posting_fixture.hpp"
#include "road_faults/road_round.hpp"

namespace wcv::testing::road {

class RoadDb : public posting::fixture::PostingDb {
protected:
    void SetUp() override {
        PostingDb::SetUp();
        // Invoices are documents of the invoicing module, whose control seal
        // covers their lines too (the demo company's types are of the client
        // module, whose seal covers the header alone).
        exec("Update TabTipoMov Set Modulo = 'FC' Where Codigo In ('FA', 'FAR')");
        paymentReceiptType({year, "2024"});
    }

    RoadTarget target() const { return RoadTarget{server(), login, password, db()}; }

    // A free-text line at the normal VAT rate.
    static std::shared_ptr<cItem> item(const std::string& name, double qty, double price) {
        auto l = std::make_shared<cItem>();
        l->ProductName = name;
        l->ProductDescription = name;
        l->Quantity = Currency::fromDouble(qty);
        l->UnitPrice = Currency::fromDouble(price);
        l->Tax->Id = "01";
        return l;
    }
};

} // namespace wcv::testing::road
