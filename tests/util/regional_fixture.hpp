// A Portuguese regional setting for the utility tests, restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include "util/ediv.hpp"
#include "wcorvelin/automation.hpp"

namespace wcv::testing {

inline RegionalSettings portugueseRegional() {
    RegionalSettings r;
    r.gSepDecimal = ",";
    r.gSepMilhares = ".";
    r.gSinalNegativo = "-";
    r.gAgrupamento = "3;0";
    r.gFormatoData = "dd/MM/yyyy";
    r.gSepData = "/";
    r.gFormatoHora = "HH:mm:ss";
    r.gSepHora = ":";
    r.gSufixoAM = "AM";
    r.gSufixoPM = "PM";
    return r;
}

class RegionalTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = regional();
        regional() = portugueseRegional();
        gEDiv().clearNotice();
    }
    void TearDown() override { regional() = saved_; }

    EDiv& ediv() { return gEDiv(); }

    static Date dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return *Date::fromParts(DateParts{y, mo, d, h, mi, s});
    }

private:
    RegionalSettings saved_;
};

} // namespace wcv::testing
