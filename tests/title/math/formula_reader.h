#pragma once
// Formulas as text for the references of the matrix tests, evaluated as the x87 helpers would:
// names, + - * and parentheses, sums and products from the left, -x an exact sign flip, {x} x
// stored as a float and reloaded; every product, sum and difference is rounded to single under
// single control. The caller looks the names up.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "host/core/x87.h"

class FormulaReader {
public:
    using Lookup = std::function<double(const std::string&)>;
    FormulaReader(Lookup lookup, bool single) : lookup_(std::move(lookup)), single_(single) {}

    double eval(const char* text) {
        p_ = text;
        const double v = expr();
        EXPECT_EQ(*p_, '\0') << "formula " << text;
        return v;
    }

private:
    double r(double x) const { return single_ ? round_to_single(x) : x; }
    void skip() {
        while (*p_ == ' ') ++p_;
    }
    double expr() {
        double v = term();
        for (skip(); *p_ == '+' || *p_ == '-'; skip()) {
            const char op = *p_++;
            const double w = term();
            v = r(op == '+' ? v + w : v - w);
        }
        return v;
    }
    double term() {
        double v = factor();
        for (skip(); *p_ == '*'; skip()) {
            ++p_;
            v = r(v * factor());
        }
        return v;
    }
    double factor() {
        skip();
        if (*p_ == '-') {
            ++p_;
            return -factor();
        }
        if (*p_ == '(' || *p_ == '{') {
            const char close = *p_++ == '(' ? ')' : '}';
            const double v = expr();
            skip();
            EXPECT_EQ(*p_, close);
            ++p_;
            return close == '}' ? static_cast<double>(static_cast<float>(v)) : v;
        }
        std::string name;
        while (std::isalnum(static_cast<unsigned char>(*p_))) name += *p_++;
        return lookup_(name);
    }

    Lookup lookup_;
    bool single_;
    const char* p_ = "";
};
