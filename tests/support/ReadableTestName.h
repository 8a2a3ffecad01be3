// Names for the cases of parameterised tests. Without a name GoogleTest numbers the cases, and
// CTest's discovery then appends the printed parameter to the test's name; a struct without a
// printer prints as its bytes, pointers included, so the name changed from run to run. Tables
// name their cases here instead, from the text the case prints as.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tests::names {

// Reduces text to what a GoogleTest name may hold (letters, digits, '_'): a minus sign in front
// of a number reads "minus", every other run of other characters becomes one '_', none at the
// ends. "Softness=-3e-2" -> "Softness_minus3e_2", "(255,128,0,255)" -> "255_128_0_255".
inline std::string TestNameFromText(const std::string& text) {
    std::string name;
    bool pendingSeparator = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool minusSign = c == '-' && i + 1 < text.size() &&
                               std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                               (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])));
        if (std::isalnum(c) || minusSign) {
            if (pendingSeparator && !name.empty()) name += '_';
            pendingSeparator = false;
            name += minusSign ? std::string("minus") : std::string(1, static_cast<char>(c));
        } else {
            pendingSeparator = true;
        }
    }
    return name;
}

// Name generator for INSTANTIATE_TEST_SUITE_P: the case's printed text (its PrintTo), so a
// failure message and the test's name describe a case the same way.
struct PrintedCaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return TestNameFromText(::testing::PrintToString(info.param));
    }
};

// The same with the case's position in front, for tables that check one input more than once
// (the same setting against several parts of its error text).
struct NumberedCaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::to_string(info.index) + "_" + PrintedCaseName()(info);
    }
};

}  // namespace tests::names
