#pragma once

// Named rows for table-driven tests. A row type derives from NamedCase and
// starts with its name:
//
//     struct DetCase : NamedCase { mat3 m; double det; };
//     INSTANTIATE_TEST_SUITE_P(Matrices, Det, testing::Values(DetCase{"identity", identity, 1}),
//                              caseName);
//
// Each test is then called after its row (Matrices/Det.Sarrus/identity),
// and a failing row prints as its name instead of as its bytes.

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

struct NamedCase
{
    // Lets a row's braces start with the name, as if it were the row's own
    // first member.
    NamedCase(const char *rowName)
        : name(rowName)
    { }

    // Letters, digits and '_' only, unique within a table: gtest's rule for
    // parameter names.
    const char *name;
};

// Found through the NamedCase base by argument-dependent lookup; being
// more constrained than gtest's own template it wins over printing bytes.
template<class Row>
requires std::derived_from<Row, NamedCase>
void PrintTo(const Row &row, std::ostream *os)
{
    *os << row.name;
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P: names each test after
// its row. Works for any row with a `name` member.
struct CaseName
{
    template<class Row>
    requires requires(const Row &row) { std::string(row.name); }
    std::string operator()(const ::testing::TestParamInfo<Row> &info) const
    {
        return std::string(info.param.name);
    }
};
inline constexpr CaseName caseName;
