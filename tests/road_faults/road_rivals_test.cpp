// Two calls on the same draft at the same time (a host that sends a call
// again, two users on one document): whichever comes first, the other is
// refused or works on what the first left, and the database stays whole: a
// finalized document never loses its lines to a rewrite or a deletion that
// began while it was a draft.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "road_faults/road_db.hpp"
#include "road_faults/road_invariants.hpp"
#include "support/regional.hpp"

namespace wcv::testing::road {
namespace {

constexpr int kRounds = 30;

class RoadRivals : public RoadDb {
public:
    static std::shared_ptr<cInvoice> invoice(int lines) {
        auto inv = std::make_shared<cInvoice>();
        inv->Client->Code = "C1";
        inv->Client->ClientName = "Cliente Um";
        for (int i = 0; i < lines; ++i) inv->Items->AddObject(item("Artigo rival", 1 + i, 10));
        return inv;
    }

    // The calls a rival may make on the draft `id`, each with its own Docs.
    std::shared_ptr<cInvoice> finalize(std::string id) {
        Docs d;
        std::string kind = "Invoice", state = "finalized", pagaComo;
        return d.Doc_ChangeState(server(), login, password, db(), kind, id, state, pagaComo);
    }
    std::shared_ptr<cInvoice> remove(std::string id) {
        Docs d;
        std::string kind = "Invoice", state = "deleted", pagaComo;
        return d.Doc_ChangeState(server(), login, password, db(), kind, id, state, pagaComo);
    }
    std::shared_ptr<cInvoice> rewrite(std::string id) {
        Docs d;
        std::string kind = "Invoice";
        auto inv = invoice(3);
        return d.Doc_Create_Update(server(), login, password, db(), id, kind, inv);
    }
    std::shared_ptr<cInvoice> pay(std::string id) {
        Docs d;
        std::string kind = "Invoice", mech = "NU", obs;
        Currency amount = Currency::fromInt(1);
        return d.Doc_Pay(server(), login, password, db(), kind, id, amount, mech, obs);
    }
    std::string draft() {
        std::string id, kind = "Invoice";
        auto inv = invoice(2);
        auto r = docs.Doc_Create_Update(server(), login, password, db(), id, kind, inv);
        EXPECT_FALSE(r->int_Error) << r->int_ErrorDesc;
        return id;
    }
};

using Call = std::shared_ptr<cInvoice> (RoadRivals::*)(std::string);

TEST_F(RoadRivals, TwoCallsOnOneDraftLeaveItWhole) {
    struct Race {
        const char* name;
        Call first, second;
        bool oneFinalizes; // exactly one of the two finalizes
    };
    const std::vector<Race> races = {
        {"finalize and finalize", &RoadRivals::finalize, &RoadRivals::finalize, true},
        {"finalize and rewrite", &RoadRivals::finalize, &RoadRivals::rewrite, false},
        {"finalize and delete", &RoadRivals::finalize, &RoadRivals::remove, false},
        {"finalize and pay", &RoadRivals::finalize, &RoadRivals::pay, false},
        {"rewrite and delete", &RoadRivals::rewrite, &RoadRivals::remove, false},
        {"rewrite and rewrite", &RoadRivals::rewrite, &RoadRivals::rewrite, false},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.name);
        for (int round = 0; round < kRounds; ++round) {
            const std::string id = draft();
            std::shared_ptr<cInvoice> a, b;
            std::latch go(2);
            auto rival = [&](Call call, std::shared_ptr<cInvoice>& out) {
                regional() = test::portugueseRegional();
                go.arrive_and_wait();
                out = (this->*call)(id);
            };
            std::thread t1(rival, race.first, std::ref(a));
            std::thread t2(rival, race.second, std::ref(b));
            t1.join();
            t2.join();
            // A refusal (a small code of the call's own) is an answer; a
            // failure of the database (a large error number) is not.
            for (const auto& r : {a, b})
                EXPECT_TRUE(!r->int_Error || r->int_ErrorCode >= -1000)
                    << "round " << round << ": " << r->int_ErrorCode << " " << r->int_ErrorDesc;
            if (race.oneFinalizes) {
                EXPECT_NE(a->int_Error, b->int_Error) << "round " << round << ": " << a->int_ErrorDesc << " / "
                                                      << b->int_ErrorDesc;
            }
        }
        RoadInvariants check(conn);
        const auto breaches = check.check();
        EXPECT_TRUE(breaches.empty()) << check.counts().text() << ":\n" << RoadInvariants::join(breaches);
    }
}

} // namespace
} // namespace wcv::testing::road
