// Documents made through the public calls alone, as a host makes them: a
// line of free text and a draft finalized in two calls.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "wcorvelin/docs.hpp"

namespace wcv::testing {

// A line of free text: name, quantity, unit price, VAT code and discount.
inline std::shared_ptr<cItem> saleLine(const std::string& name, double quantity, double price,
                                       const std::string& rate, double discount = 0) {
    auto l = std::make_shared<cItem>();
    l->ProductName = name;
    l->ProductDescription = name;
    l->Quantity = Currency::fromDouble(quantity);
    l->UnitPrice = Currency::fromDouble(price);
    l->Tax->Id = rate;
    l->Discount = Currency::fromDouble(discount);
    return l;
}

// `draft` written as a new document of `kind`, then finalized; `before` runs
// on the draft's DocID in between. The finalized document, or the draft's
// refusal.
inline std::shared_ptr<cInvoice> createAndFinalize(Docs& docs, const std::string& server, const std::string& db,
                                                   const std::string& kind, std::shared_ptr<cInvoice> draft,
                                                   const std::function<void(const std::string& docId)>& before = {}) {
    std::string id, k = kind;
    auto made = docs.Doc_Create_Update(server, "", "", db, id, k, draft);
    EXPECT_FALSE(made->int_Error) << kind << ": " << made->int_ErrorDesc;
    if (made->int_Error) return made;
    if (before) before(made->Id);
    std::string state = "finalized", pagaComo;
    id = made->Id;
    auto fin = docs.Doc_ChangeState(server, "", "", db, k, id, state, pagaComo);
    EXPECT_FALSE(fin->int_Error) << kind << ": " << fin->int_ErrorDesc;
    return fin;
}

} // namespace wcv::testing
