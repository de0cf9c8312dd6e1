// The utility tests run under a Portuguese account with the date pattern
// dd/MM/yyyy and morning/afternoon markers, restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/automation/regional_fixture.hpp"
#include "util/ediv.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::testing {

class RegionalTest : public wcv::test::RegionalTest {
protected:
    void SetUp() override {
        wcv::test::RegionalTest::SetUp();
        RegionalSettings& r = regional();
        r.gFormatoData = "dd/MM/yyyy";
        r.gSepData = "/";
        r.gSufixoAM = "AM";
        r.gSufixoPM = "PM";
        gEDiv().clearNotice();
    }

    EDiv& ediv() { return gEDiv(); }

    static Date dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return *Date::fromParts(DateParts{y, mo, d, h, mi, s});
    }
};

} // namespace wcv::testing
