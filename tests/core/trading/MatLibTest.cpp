/*
 * Checks the long double matrix and its determinant through their public calls: the matrix is
 * sized and filled element by element, then read back, resized or passed to Determinant. Errors
 * are checked by exception type and, for sizes and indices, by exact text.
 */
#include "core/trading/MatLib.h"

#include <gtest/gtest.h>

#include <string>

using namespace torvex;

TEST(MatLib, ResizingKeepsElementsAndZeroFillsNewOnes) {
    TRealMatrix m;
    EXPECT_EQ(m.RowCount(), 5);
    EXPECT_EQ(m.ColCount(), 5);
    m.SetElement(1, 2, 7.5L);
    // Row 1, column 2 lies inside 2 by 4, so its value has to survive the cut; growing to 3 by 6
    // adds row 2, whose cells read 0.
    m.SetSize(2, 4);
    EXPECT_EQ(m.GetElement(1, 2), 7.5L);
    m.SetSize(3, 6);
    EXPECT_EQ(m.GetElement(1, 2), 7.5L);
    EXPECT_EQ(m.GetElement(2, 5), 0.0L);
}

TEST(MatLib, BadSizesAndIndicesRaiseTheirTexts) {
    TRealMatrix m(2, 3);
    try {
        m.SetSize(0, 3);
        FAIL() << "no exception";
    } catch (const EMatrixException& e) {
        EXPECT_STREQ(e.what(), "Invalid dimensions...");
    }
    // The property setters keep the old size.
    m.SetRowCount(-1);
    m.SetColCount(0);
    EXPECT_EQ(m.RowCount(), 2);
    EXPECT_EQ(m.ColCount(), 3);
    m.SetRowCount(4);
    EXPECT_EQ(m.RowCount(), 4);

    // The matrix is now 4 by 3, so column 3 is the first one past the end while row 1 is valid.
    try {
        (void)m.GetElement(1, 3);
        FAIL() << "no exception";
    } catch (const EMatrixException& e) {
        EXPECT_STREQ(e.what(), "Index out of bounds3 1");  // column, then row
    }
    try {
        m.SetElement(4, 0, 1);
        FAIL() << "no exception";
    } catch (const EMatrixException& e) {
        EXPECT_STREQ(e.what(), "Index out of bounds");
    }
}

TEST(MatLib, DeterminantByEliminationWithoutRowExchanges) {
    struct Case {
        const char* name;
        int n;
        long double v[9];
        long double det;
    } cases[] = {
        {"1x1", 1, {4}, 4},
        {"2x2: 2*3 - 1*1", 2, {2, 1, 1, 3}, 5},
        // 2(0*3 - 1*1) - 1(1*3 - 1*2) + 3(1*1 - 0*2) = -2 - 1 + 3
        {"3x3", 3, {2, 1, 3, 1, 0, 1, 2, 1, 3}, 0},
        // 1(5*10 - 6*8) - 2(4*10 - 6*7) + 3(4*8 - 5*7) = 2 + 4 - 9
        {"3x3 non-singular", 3, {1, 2, 3, 4, 5, 6, 7, 8, 10}, -3},
        // The required-profit matrix at 3.0 and 5.0: (2)(4) - (-1)(-1).
        {"dutching 2x2", 2, {2, -1, -1, 4}, 7},
        // A zero pivot ends the elimination: 0, although the true value is -1.
        {"zero pivot", 2, {0, 1, 1, 0}, 0},
    };
    for (const Case& c : cases) {
        TRealMatrix m(c.n, c.n);
        // The values are stored row by row: for n = 2, row 1 column 0 comes from v[2], and the
        // rest of the nine stay unused.
        for (int r = 0; r < c.n; ++r)
            for (int k = 0; k < c.n; ++k) m.SetElement(r, k, c.v[r * c.n + k]);
        EXPECT_NEAR(static_cast<double>(Determinant(m)), static_cast<double>(c.det), 1e-12) << c.name;
        EXPECT_EQ(m.GetElement(0, 0), c.v[0]) << c.name << ": the argument is left as it was";
    }
    EXPECT_THROW(Determinant(TRealMatrix(2, 3)), EMatrixException);
}
