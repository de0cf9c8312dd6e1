// The one regional fixture of the tests: sets the calling thread's regional
// settings for one test (a Portuguese account unless the test uses others)
// and restores them after.
#pragma once

#include <gtest/gtest.h>

#include "wcorvelin/automation.hpp"

namespace wcv::test {

// The settings of a Portuguese account: decimal comma, "." grouping, dd-MM-yyyy.
inline RegionalSettings portugueseRegional() {
    RegionalSettings r;
    r.gSepDecimal = ",";
    r.gSepMilhares = ".";
    r.gSinalNegativo = "-";
    r.gAgrupamento = "3;0";
    r.gFormatoData = "dd-MM-yyyy";
    r.gSepData = "-";
    r.gFormatoHora = "HH:mm:ss";
    r.gSepHora = ":";
    return r;
}

// An English (US) account: decimal point, "," grouping, M/d/yyyy-like order, 12-hour clock.
inline RegionalSettings usRegional() {
    RegionalSettings r;
    r.gSepDecimal = ".";
    r.gSepMilhares = ",";
    r.gSinalNegativo = "-";
    r.gAgrupamento = "3;0";
    r.gFormatoData = "MM/dd/yyyy";
    r.gSepData = "/";
    r.gFormatoHora = "h:mm:ss tt";
    r.gSepHora = ":";
    r.gSufixoAM = "AM";
    r.gSufixoPM = "PM";
    return r;
}

// A Portuguese account whose short date is dd/MM/yyyy, with morning and
// afternoon markers: what the utilities' and the price rules' texts expect.
inline RegionalSettings portugueseSlashRegional() {
    RegionalSettings r = portugueseRegional();
    r.gFormatoData = "dd/MM/yyyy";
    r.gSepData = "/";
    r.gSufixoAM = "AM";
    r.gSufixoPM = "PM";
    return r;
}

// Runs each test under settings() (a Portuguese account unless a fixture
// chooses others) and restores the thread's settings after.
class RegionalTest : public ::testing::Test {
protected:
    virtual RegionalSettings settings() const { return portugueseRegional(); }
    void SetUp() override {
        saved_ = regional();
        regional() = settings();
    }
    void TearDown() override { regional() = saved_; }
    void use(const RegionalSettings& r) { regional() = r; }

private:
    RegionalSettings saved_;
};

// Runs `f` and answers the automation error number it raised (0: none).
template <class F> int errorOf(F&& f) {
    try {
        f();
    } catch (const AutomationError& e) {
        return e.number();
    }
    return 0;
}

} // namespace wcv::test
