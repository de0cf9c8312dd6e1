// The utility tests: the regional fixture under a Portuguese account with the
// date pattern dd/MM/yyyy and morning/afternoon markers, and the thread's
// utility object.
#pragma once

#include <gtest/gtest.h>

#include "support/regional.hpp"
#include "util/ediv.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::testing {

class RegionalTest : public wcv::test::RegionalTest {
protected:
    RegionalSettings settings() const override { return wcv::test::portugueseSlashRegional(); }
    void SetUp() override {
        wcv::test::RegionalTest::SetUp();
        gEDiv().clearNotice();
    }

    EDiv& ediv() { return gEDiv(); }

    static Date dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return *Date::fromParts(DateParts{y, mo, d, h, mi, s});
    }
};

} // namespace wcv::testing
