// One trip along the document road through the public Docs calls: a draft
// invoice of client C1 is made (now and then rewritten), finalized and paid
// (at once or in two parts); now and then an invoice-receipt is made and
// finalized, and a draft is made and deleted. Used by
// the worker process that is killed at random and by the threads that work
// side by side on one database.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "wcorvelin/docs.hpp"

namespace wcv::testing::road {

struct RoadTarget {
    std::string server, login = "sa", password = "secret", database;
};

// How often (one trip in n) a trip makes an invoice-receipt as well, pays
// its invoice in two parts, rewrites its draft before finalizing it, and
// makes a draft that it deletes.
struct RoadMix {
    int invoiceReceiptOneIn = 4;
    int twoPartsOneIn = 2;
    int rewriteOneIn = 3;
    int deletedDraftOneIn = 5;
};

class RoadDriver {
public:
    RoadDriver(RoadTarget target, std::uint32_t seed, RoadMix mix = {})
        : t_(std::move(target)), mix_(mix), rng_(seed) {}

    // One trip; "" when every call succeeded, else which call failed and how.
    std::string trip() {
        if (pick(1, mix_.deletedDraftOneIn) == 1) {
            std::string failed = deletedDraft();
            if (!failed.empty()) return failed;
        }
        if (pick(1, mix_.invoiceReceiptOneIn) == 1) {
            std::string failed = document("InvoiceReceipt", false);
            if (!failed.empty()) return failed;
        }
        return document("Invoice", true);
    }

    int finalized() const { return finalized_; }
    int payments() const { return payments_; }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    static std::string failure(const std::string& call, const cInvoice& r) {
        return call + " failed: " + std::to_string(r.int_ErrorCode) + " " + r.int_ErrorDesc;
    }

    std::shared_ptr<cItem> line(const std::string& name, const std::string& tax) {
        auto l = std::make_shared<cItem>();
        l->ProductName = name;
        l->ProductDescription = name;
        l->Quantity = Currency::fromInt(pick(1, 3));
        l->UnitPrice = Currency::fromDouble(pick(100, 20000) / 100.0);
        l->Tax->Id = tax;
        return l;
    }

    std::shared_ptr<cInvoice> draft() {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = "C1";
        inv->Client->ClientName = "Cliente Um";
        inv->Observations = "estrada";
        const int lines = pick(1, 3);
        for (int i = 0; i < lines; ++i)
            inv->Items->AddObject(i % 2 == 0 ? line("Artigo da estrada", "01") : line("Servico da estrada", "02"));
        return inv;
    }

    std::string deletedDraft() {
        auto inv = draft();
        std::string id, kind = "Invoice", state = "deleted", pagaComo;
        auto made = docs_.Doc_Create_Update(t_.server, t_.login, t_.password, t_.database, id, kind, inv);
        if (made->int_Error) return failure("Doc_Create_Update Invoice", *made);
        auto gone = docs_.Doc_ChangeState(t_.server, t_.login, t_.password, t_.database, kind, id, state, pagaComo);
        if (gone->int_Error) return failure("Doc_ChangeState deleted " + id, *gone);
        return {};
    }

    std::string document(const std::string& kindName, bool pay) {
        auto inv = draft();
        std::string id, kind = kindName;
        auto made = docs_.Doc_Create_Update(t_.server, t_.login, t_.password, t_.database, id, kind, inv);
        if (made->int_Error) return failure("Doc_Create_Update " + kindName, *made);
        if (pick(1, mix_.rewriteOneIn) == 1) {
            const std::string first = id;
            auto again = draft();
            auto rewritten = docs_.Doc_Create_Update(t_.server, t_.login, t_.password, t_.database, id, kind, again);
            if (rewritten->int_Error) return failure("Doc_Create_Update " + kindName + " " + id, *rewritten);
            if (id != first) return "Doc_Create_Update " + kindName + " " + first + " rewrote it as " + id;
        }

        std::string state = "finalized", pagaComo;
        auto fin = docs_.Doc_ChangeState(t_.server, t_.login, t_.password, t_.database, kind, id, state, pagaComo);
        if (fin->int_Error) return failure("Doc_ChangeState " + kindName + " " + id, *fin);
        ++finalized_;
        if (!pay) return {};

        // The whole total, or a part and then the rest.
        const Currency total = fin->Total;
        std::vector<Currency> parts;
        if (pick(1, mix_.twoPartsOneIn) != 1 || total < Currency::fromInt(1)) {
            parts.push_back(total);
        } else {
            // A whole number of cents of 10% to 90% of the total.
            const std::int64_t cents = total.raw() / 100;
            const Currency first = Currency::fromRaw(cents * pick(10, 90) / 100 * 100);
            parts.push_back(first);
            parts.push_back(total - first);
        }
        for (Currency amount : parts) {
            std::string mech = "NU", obs = "pagamento";
            auto paid = docs_.Doc_Pay(t_.server, t_.login, t_.password, t_.database, kind, id, amount, mech, obs);
            if (paid->int_Error) return failure("Doc_Pay " + id + " of " + amount.toString(), *paid);
            ++payments_;
        }
        return {};
    }

    RoadTarget t_;
    RoadMix mix_;
    std::mt19937 rng_;
    Docs docs_;
    int finalized_ = 0;
    int payments_ = 0;
};

} // namespace wcv::testing::road
